// Makes a home folder for a returning start: the program started once in it,
// the terms accepted and one person created, then closed. The start-up
// benchmark copies it into every fresh home (--home-template), so the program
// opens on the dashboard as on any later day.
//
//   node bench/window/returning_home.mjs [PROGRAM] --into FOLDER
//   python3 bench/window/startup.py --home-template FOLDER
import { existsSync, mkdirSync, readdirSync } from 'node:fs'
import { resolve } from 'node:path'
import { againUnderXvfb, args, programPath, root } from './command_line.mjs'

const at = args.indexOf('--into')
if (at < 0 || !args[at + 1]) {
  console.error('usage: node bench/window/returning_home.mjs [PROGRAM] --into FOLDER')
  process.exit(2)
}
const home = resolve(args[at + 1])
if (existsSync(home) && readdirSync(home).length > 0) {
  console.error(`${home} is not empty`)
  process.exit(2)
}

againUnderXvfb()

process.env.VENTALORA_BIN = programPath
const { Program } = await import(resolve(root, 'e2e/lib/program.mjs'))
const { acceptTerms } = await import(resolve(root, 'e2e/lib/page.mjs'))

mkdirSync(home, { recursive: true })
const program = await new Program({ home }).start()
try {
  await acceptTerms(program)
  await program.invoke('create_person', { name: 'Returning Athlete' })
  // The engine writes local storage to disk shortly after a change.
  await new Promise((done) => setTimeout(done, 1500))
} finally {
  const exit = await program.stop()
  if (exit.code !== 0) {
    console.error(`the program ended with ${JSON.stringify(exit)}`)
    process.exitCode = 1
  }
}
console.log(`home for a returning start: ${home}`)
