#include "forms/WordMenu.h"

#include <QAction>
#include <QHash>
#include <QMenu>

namespace qv {

std::optional<TWordMenu::TChoice> TWordMenu::Exec(const TWordAddress& address, const TNames& names,
                                                  QPoint globalPos) {
    QMenu menu(FOwner);
    menu.setObjectName("LinkMenu");
    const QStringList played = address.Played();
    // The first three play once as they say, the saved settings staying as they are; the
    // sentence plays as the boxes say.
    QHash<QAction*, TChoice> choices;
    choices.insert(menu.addAction(QStringLiteral("Afspil")), {played, {false, false}, false});
    choices.insert(menu.addAction(QStringLiteral("Afspil langsomt")),
                   {played, {true, false}, false});
    choices.insert(menu.addAction(QStringLiteral("Afspil spejlvendt")),
                   {played, {false, true}, false});
    choices.insert(menu.addAction(QString::fromUtf8("Afspil sætningen")), {{}, {}, true});
    if (address.Kind != TWordAddress::TKind::Word) {
        menu.addSeparator();
        for (const QString& id : address.Ids) {
            // A name with "&" would otherwise lose it to a keyboard shortcut.
            QString name = names(id);
            choices.insert(menu.addAction(name.replace(u'&', QStringLiteral("&&"))),
                           {QStringList{id}, {false, false}, false});
        }
    }
    FMenu = &menu;
    QAction* chosen = menu.exec(globalPos);
    FMenu = nullptr;
    if (!chosen || !choices.contains(chosen)) {
        return std::nullopt;
    }
    return choices.value(chosen);
}

}  // namespace qv
