/*
 * Shows an error text through the current prompt provider, in a message box with one OK button.
 */
#include "formats/rs/RsErrors.h"

#include "platform/Prompts.h"

void ShowError(const QString &text)
{
    Prompts::current().messageBox(QStringLiteral("Error"), text, Prompts::Icon::Error,
                                  {Prompts::Button::Ok});
}
