/*
 * Builds a submenu with one checkable entry per display language. Choosing an entry stores the
 * language and switches to it; the check marks are then set from the active language, not from the
 * click, so they are also right after a change made elsewhere.
 */
#include "ui/language_menu.h"

#include "ui/display_texts.h"
#include "ui/ui_settings.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace pc {

QMenu* AddLanguageMenu(QMenu* settingMenu)
{
    QMenu* menu = settingMenu->addMenu(QStringLiteral("&Language"));
    menu->setObjectName(QStringLiteral("MenuItem_language"));
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const QChar marks[] = {QLatin1Char('E'), QLatin1Char('D'), QLatin1Char('F')};
    const QStringList codes = DisplayLanguages();
    for (int i = 0; i < codes.size(); ++i) {
        const QString code = codes[i];
        QAction* entry = menu->addAction(LanguageName(code));
        entry->setObjectName(QStringLiteral("MenuItem_language_") + code);
        entry->setCheckable(true);
        // The language names stay in their own language.
        SetTranslate(entry, false);
        // The marks belong to the languages by position; an entry beyond the third gets none.
        if (i < int(std::size(marks)))
            SetMnemonic(entry, marks[i]);
        SetKeyText(entry, LanguageName(code));
        group->addAction(entry);
        QObject::connect(entry, &QAction::triggered, menu, [code] {
            UiSettings::SetLanguage(code);
            SetDisplayLanguage(code);
        });
    }
    const auto check = [menu] {
        // An empty active code counts as English, so one entry is checked before a language has
        // been chosen.
        const QString active = ActiveDisplayLanguage().isEmpty() ? QStringLiteral("en") : ActiveDisplayLanguage();
        for (QAction* entry : menu->actions())
            entry->setChecked(entry->objectName() == QStringLiteral("MenuItem_language_") + active);
    };
    check();
    OnDisplayLanguageChanged(menu, check);
    return menu;
}

} // namespace pc
