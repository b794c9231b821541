declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}

/** The program's version, taken from package.json at build time. */
declare const __APP_VERSION__: string

declare module '*.md?raw' {
  const text: string
  export default text
}
