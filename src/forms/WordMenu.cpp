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
    // Each item plays once as it says; the saved settings stay as they are.
    QHash<QAction*, TChoice> choices;
    choices.insert(menu.addAction(QStringLiteral("Afspil")), {played, {false, false}});
    choices.insert(menu.addAction(QStringLiteral("Afspil langsomt")), {played, {true, false}});
    choices.insert(menu.addAction(QStringLiteral("Afspil spejlvendt")), {played, {false, true}});
    if (address.Kind != TWordAddress::TKind::Word) {
        menu.addSeparator();
        for (const QString& id : address.Ids) {
            // A name with "&" would otherwise lose it to a keyboard shortcut.
            QString name = names(id);
            choices.insert(menu.addAction(name.replace(u'&', QStringLiteral("&&"))),
                           {QStringList{id}, {false, false}});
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
