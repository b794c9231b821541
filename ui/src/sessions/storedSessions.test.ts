import { describe, expect, it } from 'vitest'
import { storedRatings } from './storedSessions'

describe('the ratings a session keeps', () => {
  it.each([
    ['none', null, []],
    ['an empty list', '[]', []],
    ['ratings with and without a stage', '[{"second":20,"value":4,"stageName":"Base","stageIndex":0},{"second":80,"value":8}]',
      [{ second: 20, value: 4, stageName: 'Base', stageIndex: 0 }, { second: 80, value: 8 }]],
    ['only the well-formed ones', '[{"second":20,"value":4},{"second":"x","value":5},null,7,{"value":3}]', [{ second: 20, value: 4 }]],
    ['no list', '{"second":20,"value":4}', []],
    ['text that is no JSON', '[{"second":', []],
  ])('%s', (_, text, ratings) => {
    expect(storedRatings(text)).toEqual(ratings)
  })
})
