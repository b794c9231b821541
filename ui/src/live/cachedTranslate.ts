// Message texts for views that render on every breath: each text is looked up
// once per language (a lookup costs tens of microseconds; a panel of tiles
// needs some fifty per breath). A language's messages are in place before it
// becomes the current one, so a cached text never goes stale.
import { useI18n } from 'vue-i18n'

/** A message lookup: the text of a key with its values. */
export type Translate = (key: string, params?: Record<string, unknown>) => string

const MAX_ENTRIES = 1000

export function useCachedTranslate(): Translate {
  const { t, locale } = useI18n()
  const cache = new Map<string, string>()
  let cachedLocale = ''
  return (key, params) => {
    const current = locale.value
    if (current !== cachedLocale || cache.size > MAX_ENTRIES) {
      cache.clear()
      cachedLocale = current
    }
    const id = params ? `${key}\u0000${JSON.stringify(params)}` : key
    let text = cache.get(id)
    if (text === undefined) {
      text = params ? t(key, params) : t(key)
      cache.set(id, text)
    }
    return text
  }
}
