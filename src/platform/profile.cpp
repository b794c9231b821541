/*
 * Gives the profile a storage name, which makes Qt WebEngine keep it on disk.
 */
#include "platform/profile.h"

namespace ventalora::platform {

QWebEngineProfile* make_profile(QObject* parent) {
  return new QWebEngineProfile(QString::fromLatin1(kProfileName), parent);
}

}  // namespace ventalora::platform
