// The window's engine (Chromium 102, Qt WebEngine 6.4) hangs when a page is
// loaded a second time (reload or navigation) if its style sheet declares an
// empty cascade layer and another layer holds an @media rule. Tailwind emits
// exactly that: "@layer components;" when there are no component styles, and
// @media inside the utilities layer for hover:, dark: and the breakpoints.
// Empty layers carry no rules, so dropping them changes nothing else.
import type { Plugin } from 'vite'

export function dropEmptyCssLayers(css: string): string {
  const filled = new Set([...css.matchAll(/@layer\s+([\w-]+)\s*\{(?!\s*\})/g)].map((m) => m[1]))
  return css
    .replace(/@layer\s+[\w-]+\s*\{\s*\}/g, '')
    .replace(/@layer\s+([\w-]+(?:\s*,\s*[\w-]+)*)\s*;/g, (_all, names: string) => {
      const kept = names.split(',').map((n) => n.trim()).filter((n) => filled.has(n))
      return kept.length > 0 ? `@layer ${kept.join(',')};` : ''
    })
}

/** Applies `dropEmptyCssLayers` to the style sheets of a production build. */
export function dropEmptyCssLayersPlugin(): Plugin {
  return {
    name: 'ventalora:drop-empty-css-layers',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type === 'asset' && file.fileName.endsWith('.css') && typeof file.source === 'string') {
          file.source = dropEmptyCssLayers(file.source)
        }
      }
    },
  }
}
