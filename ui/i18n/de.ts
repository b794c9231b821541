// The German message table: the same five groups in the same order as the
// English one, with exactly the same keys.
import type { en } from './en'
import shell from './de/shell.json'
import live from './de/live.json'
import report from './de/report.json'
import protocols from './de/protocols.json'
import personsAbout from './de/persons-about.json'

export const de: typeof en = { ...shell, ...live, ...report, ...protocols, ...personsAbout }
