// The stored session and its readings as the back end sends them (camelCase
// keys, every key present, absent values as null).

export interface Session {
  id: string
  personId: string
  deviceId: string | null
  name: string
  activityType: string
  protocol: string | null
  protocolConfig: string | null
  description: string | null
  startedAt: string
  endedAt: string | null
  durationSeconds: number | null
  totalBreaths: number
  status: string
  hasPower: boolean
  hasHr: boolean
  rpeData: string | null
  createdAt: string
  spiroDeviceName: string | null
  spiroDeviceType: string | null
  spiroFirmware: string | null
  spiroSerial: string | null
  spiroBatteryPct: number | null
  spiroIsDemo: boolean
  hrDeviceName: string | null
  hrIsDemo: boolean
  powerDeviceName: string | null
  powerIsDemo: boolean
  metabolicModel: string | null
  venturiSize: string | null
  maskSize: string | null
}

export interface SessionReading {
  second: number
  vo2MlMin: number | null
  vco2MlMin: number | null
  rer: number | null
  caloriesPerMin: number | null
  fatPct: number | null
  choPct: number | null
  respiratoryRate: number | null
  breathDurationS: number | null
  oxygenPct: number | null
  carbonDioxidePct: number | null
  temperatureC: number | null
  ambientTemperatureC: number | null
  ambientPressureHpa: number | null
  heartRateBpm: number | null
  powerWatts: number | null
  cadenceRpm: number | null
  veStpd: number | null
  breathVolumeMl: number | null
  rerRaw: number | null
  fatPctRaw: number | null
  choPctRaw: number | null
  vo2MlMinRaw: number | null
  vco2MlMinRaw: number | null
  caloriesPerMinRaw: number | null
  respiratoryRateRaw: number | null
  veStpdRaw: number | null
  endTidalO2Pct: number | null
  endTidalCo2Pct: number | null
  deviceRer: number | null
}
