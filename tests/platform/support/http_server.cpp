/*
 * Answers HTTP requests from a table of fixed responses, on the event loop of the thread that owns
 * it, so a test has to keep processing events while it waits. Each connection gathers bytes until
 * its headers are complete; the headers are then recorded, and the answer is chosen by the path in
 * that newest record.
 */
#include "platform/support/http_server.h"

#include <QTcpSocket>
#include <QTimer>

namespace ventalora::testing {

HttpServer::HttpServer() {
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      auto buffer = std::make_shared<QByteArray>();
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // A request may arrive in several pieces, so nothing is parsed before the blank line that
        // ends the headers.
        if (!buffer->contains("\r\n\r\n")) return;
        const QList<QByteArray> lines = buffer->left(buffer->indexOf("\r\n\r\n")).split('\n');
        std::map<QByteArray, QByteArray> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
          const qsizetype colon = lines[i].indexOf(':');
          if (colon > 0) headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        // "GET /r HTTP/1.1" split at spaces gives "/r" as item 1. No parsed header can overwrite
        // this key, since parsed names hold no colon.
        headers[":path"] = lines.value(0).split(' ').value(1);
        requests_.push_back(headers);
        buffer->clear();
        answer(socket);
      });
    }
  });
}

QString HttpServer::url(const QString& path) const {
  return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

void HttpServer::answer(QTcpSocket* socket) {
  const QString path = QString::fromUtf8(requests_.back()[":path"]);
  const auto found = routes_.find(path);
  HttpResponse r = found != routes_.end() ? found->second : HttpResponse{404, "not found"};
  QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status < 400 ? " OK" : " Server Error") + "\r\n";
  head += "Connection: close\r\n";
  if (!r.endless) head += "Content-Length: " + QByteArray::number(qulonglong(r.announced.value_or(r.body.size()))) + "\r\n";
  head += "\r\n";
  socket->write(head);
  if (!r.endless) {
    socket->write(r.body);
    socket->disconnectFromHost();
    return;
  }
  // Keeps the socket's buffer topped up until the client goes away.
  auto* pump = new QTimer(socket);
  // The body is captured by value because the response is a local of this call. A 64 KiB body is
  // repeated until 256 KiB are waiting.
  connect(pump, &QTimer::timeout, socket, [socket, body = r.body] {
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    while (socket->bytesToWrite() < 4 * body.size()) socket->write(body);
  });
  pump->start(1);
}

}  // namespace ventalora::testing
