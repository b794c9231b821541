// Numbers for SVG attributes with at most `decimals` decimals (trailing zeros
// dropped), written with integer arithmetic: the charts write tens of
// thousands of them, and both toFixed and the shortest text of a fraction
// cost twice as much.

const SCALE = [1, 10, 100, 1000, 10000, 100000, 1000000]

export function svgNumber(x: number, decimals = 1): string {
  const scale = SCALE[decimals]
  const r = Math.round(x * scale)
  if (r === 0) return '0'
  const negative = r < 0
  const a = negative ? -r : r
  const whole = Math.floor(a / scale)
  const head = negative ? `-${whole}` : `${whole}`
  let frac = a - whole * scale
  if (frac === 0) return head
  let digits = decimals
  while (frac % 10 === 0) {
    frac /= 10
    digits--
  }
  let text = `${frac}`
  while (text.length < digits) text = `0${text}`
  return `${head}.${text}`
}
