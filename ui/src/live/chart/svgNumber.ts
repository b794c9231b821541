// Numbers for SVG attributes with a fixed number of decimals (trailing zeros
// dropped), written without the cost of toFixed: the charts write tens of
// thousands of them.


export function svgNumber(x: number, decimals = 1): string {
  const scale = 10 ** decimals
  const r = Math.round(x * scale)
  if (decimals === 0 || r % scale === 0) return String(r / scale)
  const sign = r < 0 ? '-' : ''
  const a = Math.abs(r)
  let frac = String(a % scale).padStart(decimals, '0')
  let end = frac.length
  while (frac.charCodeAt(end - 1) === 48) end--
  frac = frac.slice(0, end)
  return `${sign}${Math.floor(a / scale)}.${frac}`
}
