// Markdown of release notes and the change log, rendered to HTML. Raw HTML
// in the text is shown as text, never interpreted, and a link only keeps an
// address of its own kind (http, https, mailto); clicks on links go through
// interceptLinkClick.
import { Marked, type Tokens } from 'marked'

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;')
}

const SAFE_HREF = /^(https?:|mailto:)/i

function makeRenderer(hideTopHeadings: boolean): Marked {
  const marked = new Marked({ gfm: true, async: false })
  marked.use({
    renderer: {
      html(token: Tokens.HTML | Tokens.Tag): string {
        return escapeHtml(token.text)
      },
      heading(token: Tokens.Heading): string | false {
        if (hideTopHeadings && token.depth === 1) return ''
        return false
      },
      link(token: Tokens.Link): string | false {
        if (!SAFE_HREF.test(token.href.trim())) return this.parser.parseInline(token.tokens)
        return false
      },
      image(token: Tokens.Image): string {
        // No picture from outside: its alternative text stands for it.
        return escapeHtml(token.text)
      },
    },
  })
  return marked
}

const notesRenderer = makeRenderer(false)
const changelogRenderer = makeRenderer(true)

/** Release notes: Markdown with every raw HTML fragment shown as text. */
export function renderReleaseNotes(markdown: string | null | undefined): string {
  return notesRenderer.parse(markdown ?? '') as string
}

/** The change log: as release notes, and without its first-level headings. */
export function renderChangelog(markdown: string): string {
  return changelogRenderer.parse(markdown) as string
}
