import { describe, expect, it } from 'vitest'
import { dropEmptyCssLayers } from './dropEmptyCssLayers'

describe('dropping empty CSS layers', () => {
  it.each([
    ['an empty layer statement', '@layer components;@layer utilities{@media(hover:hover){.a:hover{x:y}}}', '@layer utilities{@media(hover:hover){.a:hover{x:y}}}'],
    ['an empty layer block', '@layer base{a{x:y}}@layer components{ }@layer utilities{.b{x:y}}', '@layer base{a{x:y}}@layer utilities{.b{x:y}}'],
    ['the empty names of an order statement', '@layer theme, base, components;@layer theme{:root{--a:1}}@layer base{a{x:y}}', '@layer theme,base;@layer theme{:root{--a:1}}@layer base{a{x:y}}'],
    ['nothing when every layer has rules', '@layer a;@layer a{.x{y:z}}', '@layer a;@layer a{.x{y:z}}'],
    ['nothing in a sheet without layers', '@media (min-width:1px){.x{y:z}}', '@media (min-width:1px){.x{y:z}}'],
  ])('removes %s', (_what, css, expected) => {
    expect(dropEmptyCssLayers(css)).toBe(expected)
  })
})
