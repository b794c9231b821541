import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent } from 'vue'
import { createI18n } from 'vue-i18n'
import { compileMessage, parseMessage } from './messageFormat'

describe('parseMessage', () => {
  it.each([
    ['plain text', { cases: [['plain text']] }],
    ['', { cases: [[]] }],
    ['Stage {n} — {value} W', { cases: [['Stage ', { name: 'n' }, ' — ', { name: 'value' }, ' W']] }],
    ['{ n }/{total}', { cases: [[{ name: 'n' }, '/', { name: 'total' }]] }],
    ['{n} breath | {n} breaths', { cases: [[{ name: 'n' }, ' breath'], [{ name: 'n' }, ' breaths']] }],
    ['none|one|{count} many', { cases: [['none'], ['one'], [{ name: 'count' }, ' many']]}],
    ['  leading and trailing  ', { cases: [['  leading and trailing  ']] }],
    ['VO₂ · Haldane, trocken – {unit}', { cases: [['VO₂ · Haldane, trocken – ', { name: 'unit' }]] }],
  ])('reads %j', (message, parsed) => {
    expect(parseMessage(message)).toEqual(parsed)
  })

  it.each([
    ['a {0} list placeholder'],
    ["a {'literal'}"],
    ['an open { brace'],
    ['a closing } brace'],
    ['a @:linked.message'],
    ['mail me at a@b.c'],
  ])('refuses %j', (message) => {
    expect(parseMessage(message)).toHaveProperty('error')
  })
})

describe('compileMessage in vue-i18n', () => {
  const i18n = (messages: Record<string, string>) =>
    createI18n({ legacy: false, locale: 'en', messages: { en: messages }, messageCompiler: compileMessage }).global

  it('fills named placeholders and leaves values as they are', () => {
    const { t } = i18n({ stage: 'Stage {n} of {total}', html: 'Value: {v}' })
    expect(t('stage', { n: 2, total: 7 })).toBe('Stage 2 of 7')
    expect(t('html', { v: '<b>&' })).toBe('Value: <b>&')
  })

  it.each([
    [0, '0 breaths'],
    [1, '1 breath'],
    [2, '2 breaths'],
  ])('chooses the case of a counted text by the library rule: %i', (n, shown) => {
    const { t } = i18n({ breaths: '{n} breath | {n} breaths' })
    expect(t('breaths', { n }, n)).toBe(shown)
    expect(t('breaths', n)).toBe(shown)
  })

  it('reports a text outside the format, which the library raises as it does its own syntax errors', () => {
    const errors: unknown[] = []
    const fn = compileMessage('mail me at a@b.c', { key: 'mail', locale: 'en', onError: (e) => void errors.push(e) })
    expect(errors).toHaveLength(1)
    expect(String(errors[0])).toContain('Message "mail": "@" at 12')
    expect(fn({ type: 'text' } as never)).toBe('mail me at a@b.c')
    expect(() => i18n({ mail: 'mail me at a@b.c' }).t('mail')).toThrow(/Message "mail"/)
  })

  it('fills a placeholder with a slot in the translation component', () => {
    const i18n = createI18n({
      legacy: false,
      locale: 'en',
      messages: { en: { hint: 'Hold {key} for {seconds} s' } },
      messageCompiler: compileMessage,
    })
    const Hint = defineComponent({
      template: '<i18n-t keypath="hint" tag="p"><template #key><kbd>Space</kbd></template><template #seconds>3</template></i18n-t>',
    })
    const wrapper = mount(Hint, { global: { plugins: [i18n] } })
    expect(wrapper.html()).toBe('<p>Hold <kbd>Space</kbd> for 3 s</p>')
  })
})
