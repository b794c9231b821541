// The English message table: the five groups in their order.
import shell from './en/shell.json'
import live from './en/live.json'
import report from './en/report.json'
import protocols from './en/protocols.json'
import personsAbout from './en/persons-about.json'

export const en = { ...shell, ...live, ...report, ...protocols, ...personsAbout }
