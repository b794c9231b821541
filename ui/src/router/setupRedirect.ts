// Before the first navigation of a run: send the user to the first-run setup
// when there is no person yet. The check runs once per run.
import type { NavigationGuard } from 'vue-router'
import { logger } from '../ground/logger'

export function createSetupRedirect(listPersons: () => Promise<unknown[]>): NavigationGuard {
  let checked = false
  return async (to) => {
    if (to.name === 'setup' || checked) return true
    checked = true
    try {
      const persons = await listPersons()
      if (persons.length === 0) return { name: 'setup' }
    } catch (err) {
      logger.warn('Could not check persons, proceeding to dashboard:', err)
    }
    return true
  }
}
