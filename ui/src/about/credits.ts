// The number the credits give for the further open-source packages: the
// licence notice's lines that begin with "License:", less the five main
// components that the sentence names; "…" when there are five or fewer.
import { invokeCommand } from '../backend/door'

export const NAMED_COMPONENTS = 5

/** The licence notice of this build: the open-source components and their licences. */
export function loadLicenceNotice(): Promise<string> {
  return invokeCommand('get_licenses_text')
}

export function furtherPackageCount(notice: string | null | undefined): string {
  const count = (notice ?? '').split('\n').filter((line) => line.startsWith('License:')).length
  return count > NAMED_COMPONENTS ? String(count - NAMED_COMPONENTS) : '…'
}
