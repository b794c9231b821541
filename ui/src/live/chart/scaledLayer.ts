// A drawing in data units placed by a view-box mapping that changes with
// every breath (the time axis stretches, the value range moves) is laid out
// again by the engine point by point at each change, so its cost grows with
// the session. Such a drawing is written at a reference mapping instead and
// moved onto the current mapping by a CSS transform of its own layer, which
// the compositor applies without laying the drawing out or painting it again.
// The reference is renewed once a scale has drifted from it by more than
// DRIFT, so strokes and dots are never stretched by more than that; positions
// stay exact. Over a long session the drift takes more and more breaths, so
// the relayout of the whole drawing costs the same per breath on average.
import { svgNumber } from './svgNumber'

/** view = scale × data + offset, along one axis. */
export interface AxisMap {
  scale: number
  offset: number
}

export interface Mapping {
  x: AxisMap
  y: AxisMap
}

/** The largest stretch of a drawing before it is written again at the current mapping. */
export const DRIFT = 0.01

function rounded(m: Mapping): Mapping {
  // The reference is kept as the matrix text writes it, so that the layer's
  // transform maps exactly what the engine draws.
  const scale = (v: number) => Number(v.toPrecision(7))
  const offset = (v: number) => Number(svgNumber(v, 3))
  return {
    x: { scale: scale(m.x.scale), offset: offset(m.x.offset) },
    y: { scale: scale(m.y.scale), offset: offset(m.y.offset) },
  }
}

function within(current: number, reference: number): boolean {
  const ratio = current / reference
  return Number.isFinite(ratio) && Math.abs(ratio - 1) <= DRIFT
}

/** The SVG transform attribute of a reference mapping. */
export function mappingMatrix(m: Mapping): string {
  return `matrix(${m.x.scale} 0 0 ${m.y.scale} ${m.x.offset} ${m.y.offset})`
}

/**
 * The CSS transform (origin at the layer's top left) that moves what was drawn
 * at `reference` to where `current` puts it, for a layer covering the whole
 * view box of `width` × `height` units.
 */
export function layerTransform(current: Mapping, reference: Mapping, width: number, height: number): string {
  const ax = current.x.scale / reference.x.scale
  const ay = current.y.scale / reference.y.scale
  if (!Number.isFinite(ax) || !Number.isFinite(ay)) return 'none'
  const bx = current.x.offset - ax * reference.x.offset
  const by = current.y.offset - ay * reference.y.offset
  return `translate(${svgNumber((bx / width) * 100, 4)}%, ${svgNumber((by / height) * 100, 4)}%) scale(${svgNumber(ax, 6)}, ${svgNumber(ay, 6)})`
}

export class ScaledLayer {
  private ref: Mapping | null = null

  /** The mapping the drawing is written at for `current`: the last one while both scales stay within DRIFT of it. */
  reference(current: Mapping): Mapping {
    const ref = this.ref
    if (ref && within(current.x.scale, ref.x.scale) && within(current.y.scale, ref.y.scale)) return ref
    this.ref = rounded(current)
    return this.ref
  }

  /** The drawing's transform at its reference and its layer's transform onto `current`, for a view box of `width` × `height`. */
  place(current: Mapping, width: number, height: number): { transform: string; layerTransform: string } {
    const reference = this.reference(current)
    return { transform: mappingMatrix(reference), layerTransform: layerTransform(current, reference, width, height) }
  }

  reset(): void {
    this.ref = null
  }
}
