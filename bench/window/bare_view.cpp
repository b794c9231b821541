// The other side of the start-up benchmark: a bare Qt WebEngine window in its
// ordinary use. A QApplication and one QWebEngineView (the same size as the
// program's window) load a small static page from the program's own kind of
// origin: a custom scheme, registered with the same flags, served by a scheme
// handler from memory. Once the page has drawn its first frame it writes the
// same console line the interface writes when its first screen is shown; the
// engine's default console handler prints it on standard error as
// "js: Interface shown". SIGTERM ends it.
#include <QApplication>
#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {

constexpr char kScheme[] = "bare";

constexpr char kPage[] = R"HTML(<!doctype html>
<html lang="en">
  <head>
    <meta charset="UTF-8" />
    <title>Bare view</title>
  </head>
  <body>
    <h1>Bare view</h1>
    <p>A static page.</p>
    <script>
      requestAnimationFrame(() => setTimeout(() => console.info('Interface shown')))
    </script>
  </body>
</html>
)HTML";

class PageHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    if (job->requestUrl().path() != QLatin1String("/")) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray(kPage));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html"), buffer);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);

  QApplication application(argc, argv);
  auto* handler = new PageHandler(&application);
  QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(kScheme, handler);

  QWebEngineView view;
  view.resize(1200, 800);
  view.load(QUrl(QStringLiteral("bare://page/")));
  view.show();
  return application.exec();
}
