#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the updater tests: each path
// answers a fixed response; a response may announce more bytes than it
// sends and then hang up (a cut download) or send without end.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QTcpServer>

namespace ventalora::testing {

struct HttpResponse {
  int status = 200;
  QByteArray body;
  std::optional<std::uint64_t> announced;  // Content-Length when it differs from the body's
  bool endless = false;                    // no Content-Length; repeats the body until the client leaves
};

class HttpServer : public QObject {
 public:
  HttpServer();
  void serve(const QString& path, HttpResponse response) { routes_[path] = std::move(response); }
  QString url(const QString& path) const;
  // The request headers of every request, in arrival order (names lower-cased).
  const std::vector<std::map<QByteArray, QByteArray>>& requests() const { return requests_; }

 private:
  void answer(QTcpSocket* socket);

  QTcpServer server_;
  std::map<QString, HttpResponse> routes_;
  std::vector<std::map<QByteArray, QByteArray>> requests_;
};

}  // namespace ventalora::testing
