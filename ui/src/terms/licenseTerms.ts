// The full license terms shown by the terms dialog.
export const LICENSE_TERMS = `VENTALORA LICENSE TERMS

1. Grant of license
You may install and use Ventalora on computers you own or control for personal training, coaching and research. The open-source components included with Ventalora remain under their own licenses, listed on the About page.

2. Restrictions
You may not sell, rent or sublicense Ventalora, remove its notices, or present it as a product of your own. You may not use it in a way that breaks the law or the rights of others.

3. No warranty
Ventalora is provided "as is", without warranty of any kind, express or implied, including fitness for a particular purpose, accuracy of measurements and uninterrupted operation.

4. Health and medical disclaimer
Ventalora is not a medical device. Its values are estimates for training purposes and must not be used to diagnose, treat, cure or prevent any disease or to make medical decisions. Exercise tests to exhaustion carry risks: consult a physician before maximal testing, stop immediately if you feel unwell, and never test alone.

5. Limitation of liability
To the extent the law allows, the makers of Ventalora are not liable for any damage arising from its use or from the inability to use it, including injury, loss of data or loss of profit.

6. Data and privacy
Persons, sessions and measurements are stored only in a database on this computer. Ventalora sends no measurement data anywhere; the update check only asks the update server whether a newer version exists. You are responsible for the data of the athletes you record and for their consent.

7. Termination
This license ends automatically when you break these terms. You must then stop using Ventalora and delete all copies.

8. Governing law
These terms are governed by the laws of the licensor's country of registration, excluding its conflict-of-law rules.

9. Severability
If any provision of these terms is held invalid, the remaining provisions stay in effect.
`
