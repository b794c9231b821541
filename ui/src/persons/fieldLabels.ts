// The names of the profile fields as the missing list shows them.
import type { ProfileField } from './personForm'

type Translate = (key: string, values?: Record<string, unknown>) => string

export function fieldLabel(field: ProfileField, t: Translate, heightUnit: string, weightUnit: string): string {
  switch (field) {
    case 'name':
      return t('persons.name')
    case 'height':
      return t('persons.height', { unit: heightUnit })
    case 'weight':
      return t('persons.weight', { unit: weightUnit })
    case 'birthYear':
      return t('persons.birth_year')
    case 'gender':
      return t('persons.gender')
    case 'primarySport':
      return t('persons.primary_sport')
    case 'ftp':
      return 'FTP'
    case 'hrMax':
      return t('persons.hr_max')
  }
}
