/** A sidebar link is active on its own path and below it; the dashboard
 *  only on "/" itself. */
export function isNavActive(path: string, linkPath: string): boolean {
  return linkPath === '/' ? path === '/' : path.startsWith(linkPath)
}
