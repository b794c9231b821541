// How the analyser card shows a battery charge.
export type BatteryIcon = 'battery-warning' | 'battery-low' | 'battery-medium' | 'battery-full'

export function batteryLook(percent: number): { icon: BatteryIcon; colour: string } {
  if (percent <= 10) return { icon: 'battery-warning', colour: 'text-danger' }
  if (percent <= 30) return { icon: 'battery-low', colour: 'text-warning' }
  if (percent <= 70) return { icon: 'battery-medium', colour: 'text-fg-secondary' }
  return { icon: 'battery-full', colour: 'text-fg-secondary' }
}
