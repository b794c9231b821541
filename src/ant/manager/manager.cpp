/*
 * Brings up the ANT USB stick and later shuts its I/O thread down. create() runs strictly in
 * sequence: find the stick, open it, claim interface 0, pick the endpoints, reset the stick and
 * discard its first message, then move the device handle into a detached thread. After that the
 * manager reaches the device only through the command queue that send() fills. The stop source,
 * the end marker and the channel map are what both sides share, and the destructor uses the first
 * two to stop the thread and wait for it.
 */
#include "ant/manager/manager.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "ant/stick/ant_frame.h"
#include "ant/stick/io_thread.h"
#include "ant/stick/libusb_usb.h"
#include "log/log.h"

namespace ventalora::ant {

namespace {

constexpr std::uint16_t kStickVendorId = 0x0FCF;
constexpr std::array<std::uint16_t, 2> kStickProductIds{0x1008, 0x1009};
constexpr int kInterface = 0;
constexpr int kRetryConfiguration = 1;
constexpr std::uint8_t kDefaultOutEndpoint = 0x01;
constexpr std::uint8_t kDefaultInEndpoint = 0x81;
// Bit 7 of a USB endpoint address gives the direction: set means device to host, as in 0x81.
constexpr std::uint8_t kEndpointDirIn = 0x80;
constexpr std::chrono::milliseconds kWriteTimeout{2000};
constexpr std::chrono::milliseconds kReadTimeout{100};
constexpr std::size_t kReadSize = 64;
constexpr std::chrono::milliseconds kPauseAfterFailedClaim{500};
constexpr std::chrono::milliseconds kPauseAfterReset{500};

std::shared_ptr<spdlog::logger> logger() { return log::get(log::kAntManager); }

std::string_view text(UsbError error) { return usb_error_text(error); }

bool is_stick(const UsbIds& ids) {
  return ids.vendor_id == kStickVendorId &&
         std::find(kStickProductIds.begin(), kStickProductIds.end(), ids.product_id) !=
             kStickProductIds.end();
}

struct Endpoints {
  std::uint8_t out = kDefaultOutEndpoint;
  std::uint8_t in = kDefaultInEndpoint;
};

// The last address of each direction wins; the transfer type is not looked at.
Endpoints choose_endpoints(std::span<const std::uint8_t> addresses) {
  // Starts from the defaults, so a direction that is not listed keeps its usual address. For 0x81,
  // 0x02 the result is in 0x81 and out 0x02; an empty list gives 0x81 and 0x01.
  Endpoints chosen;
  for (std::uint8_t address : addresses) {
    if (address & kEndpointDirIn) {
      chosen.in = address;
    } else {
      chosen.out = address;
    }
  }
  return chosen;
}

}  // namespace

void real_sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

std::expected<std::unique_ptr<AntManager>, std::string> AntManager::create() {
  auto usb = make_libusb_backend();
  return create(*usb);
}

std::expected<std::unique_ptr<AntManager>, std::string> AntManager::create(UsbBackend& usb,
                                                                            AntManagerOptions options) {
  // A caller may pass an empty function, and calling one would throw std::bad_function_call.
  if (!options.sleep) options.sleep = real_sleep;
  // Refers into options, so it must not be used after options is moved into the manager at the
  // end.
  const SleepFn& sleep = options.sleep;
  auto context = usb.init();
  if (!context) return std::unexpected(fmt::format("USB init failed: {}", text(context.error())));

  auto devices = (*context)->devices();
  if (!devices) return std::unexpected(fmt::format("Failed to enumerate USB: {}", text(devices.error())));

  // Points at a device owned by the devices list, which must outlive the second open() below.
  UsbDevice* stick = nullptr;
  UsbIds stick_ids;
  for (auto& device : *devices) {
    auto ids = device->ids();
    // A device whose ids cannot be read is skipped, so it does not stop the search. The first
    // match wins when several sticks are plugged in.
    if (ids && is_stick(*ids)) {
      stick = device.get();
      stick_ids = *ids;
      break;
    }
  }
  if (stick == nullptr) return std::unexpected(std::string("No ANT+ USB dongle found"));
  logger()->info("Found ANT+ dongle: VID={:04X} PID={:04X}", stick_ids.vendor_id, stick_ids.product_id);

  auto opened = stick->open();
  if (!opened) return std::unexpected(fmt::format("Failed to open ANT+ dongle: {}", text(opened.error())));
  // From here on every return closes the handle (its destructor), which also
  // gives up a claimed interface.
  std::unique_ptr<UsbHandle> handle = std::move(*opened);

  // A kernel driver bound to the stick (a serial driver on Linux) would make
  // the claim fail with "Resource busy".
  if (auto detached = handle->detach_kernel_driver(kInterface); detached && *detached) {
    logger()->info("ANT+ detached the kernel driver of interface 0");
  }
  logger()->info("ANT+ claiming interface 0...");
  // A failed first claim gets one recovery: release, reset, pause, close, reopen, then claim
  // again. The results of the release and reset are ignored because the second claim decides
  // whether the recovery worked.
  if (!handle->claim_interface(kInterface)) {
    (void)handle->release_interface(kInterface);
    (void)handle->reset_device();
    sleep(kPauseAfterFailedClaim);
    // Closes the old handle before the same device is opened again.
    handle.reset();
    auto reopened = stick->open();
    if (!reopened) return std::unexpected(fmt::format("Failed to re-open: {}", text(reopened.error())));
    handle = std::move(*reopened);
    (void)handle->detach_kernel_driver(kInterface);
    (void)handle->set_configuration(kRetryConfiguration);
    if (auto claimed = handle->claim_interface(kInterface); !claimed) {
      return std::unexpected(
          fmt::format("Failed to claim: {}. Try re-inserting USB stick.", text(claimed.error())));
    }
  }
  logger()->info("ANT+ interface claimed");

  auto addresses = handle->active_config_endpoints();
  if (!addresses) return std::unexpected(std::string(text(addresses.error())));
  // Both addresses are used for the halt clearing, the reset and the start-up read here, and are
  // then passed on to the I/O thread.
  const Endpoints endpoints = choose_endpoints(*addresses);

  (void)handle->clear_halt(endpoints.out);
  (void)handle->clear_halt(endpoints.in);

  const std::uint8_t reset_payload[] = {0x00};
  const auto reset_frame = ant_frame::encode(kMsgResetSystem, reset_payload);
  // Written directly, not through send(): the I/O thread does not exist yet, and this function
  // still owns the handle.
  if (auto written = handle->bulk_write(endpoints.out, reset_frame, kWriteTimeout); !written) {
    return std::unexpected(fmt::format("ANT+ system reset failed: {}. Try re-inserting USB stick.",
                                       text(written.error())));
  }
  sleep(kPauseAfterReset);

  // Drain the stick's start-up message; bytes and errors are of no interest.
  std::array<std::uint8_t, kReadSize> startup{};
  (void)handle->bulk_read(endpoints.in, startup, kReadTimeout);

  // The receiving end goes to the thread and the sending end to the manager, so frames can be
  // queued as soon as create() returns.
  auto [cmd_tx, cmd_rx] = runtime::unbounded_channel<AntIoCommand>();
  auto channel_senders = std::make_shared<ChannelSenders>();
  auto stop = runtime::StopSource::armed();
  auto end = std::make_shared<IoThreadEnd>();

  // The std::thread constructor throws when the system cannot start a thread; the catch turns that
  // into the error text callers expect.
  try {
    std::thread(ant_io_thread, AntIoThreadArgs{std::move(cmd_rx), std::move(handle), endpoints.out,
                                               endpoints.in, channel_senders, stop.token(), end})
        .detach();
  } catch (const std::system_error& e) {
    // The arguments, the device handle among them, are released with the failed thread.
    return std::unexpected(fmt::format("Failed to start ANT+ IO thread: {}", e.what()));
  }

  logger()->info("ANT+ manager initialized");
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<AntManager>(new AntManager(std::move(cmd_tx), std::move(channel_senders),
                                                    std::move(stop), std::move(end), std::move(options)));
}

AntManager::AntManager(AntIoCommandSender cmd_tx, std::shared_ptr<ChannelSenders> channel_senders,
                       runtime::StopSource stop, std::shared_ptr<IoThreadEnd> end, AntManagerOptions options)
    : cmd_tx_(std::move(cmd_tx)),
      channel_senders_(std::move(channel_senders)),
      stop_(std::move(stop)),
      end_(std::move(end)),
      options_(std::move(options)) {
  // create() fills in only a missing sleep function; a missing clock is replaced here.
  if (!options_.now) options_.now = [] { return std::chrono::steady_clock::now(); };
}

AntManager::~AntManager() {
  // The stop is requested before the queue is closed and before the wait, since the wait would
  // otherwise run for its full time with nothing telling the thread to end.
  stop_.request_stop();
  logger()->info("ANT+ manager dropped");
  cmd_tx_.close();  // the thread's queue ends
  // The thread notices the stop after its current read (100 ms) and the writes
  // still queued. It is detached, so a thread stuck in the USB library cannot
  // hold up the exit for longer than this wait.
  if (!end_->wait_for(options_.stop_wait)) {
    logger()->warn("ANT+ IO thread did not stop within {} ms", options_.stop_wait.count());
  }
  // The thread keeps the last reference to the channel map.
}

std::expected<void, std::string> AntManager::send(std::span<const std::uint8_t> frame) {
  // The frame's bytes are copied into the command, so the caller's buffer need only live until
  // this call returns.
  if (cmd_tx_.try_send(AntIoCommand{{frame.begin(), frame.end()}}) != runtime::TrySend::ok) {
    return std::unexpected(std::string(kIoThreadDeadError));
  }
  return {};
}

}  // namespace ventalora::ant
