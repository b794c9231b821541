// Whether the user has accepted the license terms: any value stored under the
// key counts as accepted.
import { readSetting, writeSetting } from '../ground/storage'

export const LICENSE_ACCEPTED_KEY = 'ventalora.licenseAccepted'

export function isLicenseAccepted(): boolean {
  return readSetting(LICENSE_ACCEPTED_KEY) !== null
}

export function acceptLicense(): void {
  writeSetting(LICENSE_ACCEPTED_KEY, 'true')
}
