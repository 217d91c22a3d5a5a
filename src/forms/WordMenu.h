#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "forms/FormVideo.h"
#include "forms/WordAddress.h"

class QMenu;
class QWidget;

namespace qv {

// The right-click menu of a highlighted word: "Afspil", "Afspil langsomt", "Afspil spejlvendt",
// each playing what a click plays once that way, and "Afspil sætningen", the words of the
// sentence that holds it as the boxes say; after a separator, for a compound each of its
// parts and for an inflected form each of its base words, by name, each playing that one word.
// The menu is worked by mouse or keyboard. Main thread only.
class TWordMenu {
  public:
    // What was chosen: the words to play one after another, and how; or the word's sentence.
    struct TChoice {
        QStringList Ids;
        TVideoPlayback Playback;
        bool Sentence = false;
        bool operator==(const TChoice&) const = default;
    };
    // A word's name as the word list has it.
    using TNames = std::function<QString(const QString& id)>;

    // The menu's items come up over owner.
    explicit TWordMenu(QWidget* owner) : FOwner(owner) {}

    // Shows the menu for address at globalPos and returns once it has closed: the choice, or
    // nothing when it was closed without one.
    std::optional<TChoice> Exec(const TWordAddress& address, const TNames& names, QPoint globalPos);
    // The menu while it is up; null otherwise.
    QMenu* Menu() const { return FMenu; }

  private:
    QWidget* FOwner;
    QMenu* FMenu = nullptr;
};

}  // namespace qv
