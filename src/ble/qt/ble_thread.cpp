#include "ble/qt/ble_thread.h"

namespace ventalora::ble::qt {

QObject* BleThread::home() {
  std::call_once(started_, [this] {
    thread_ = new QThread();
    thread_->setObjectName(QStringLiteral("bluetooth"));
    home_ = new QObject();
    home_->moveToThread(thread_);
    thread_->start();
  });
  return home_;
}

BleThread::~BleThread() {
  if (thread_ == nullptr) return;
  // The Bluetooth objects on the thread are left to the process's end, as
  // the devices are left to the operating system.
  thread_->quit();
  if (!thread_->wait(1000)) return;  // still busy: left running, never destroyed under it
  delete thread_;
}

}  // namespace ventalora::ble::qt
