#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QCheckBox;

namespace parts {
class TBaseForms;
}

namespace qv {

// "Bøjede former" of the text view: its two boxes (the wide and the narrow panel's) and the
// Danish dictionary behind them. The page never waits for the dictionary: while it loads, the
// page goes without base forms, and pageChanged is called once it is in. Without a dictionary
// both boxes are off and greyed out, with a tooltip that says why. GUI thread only.
class TInflectedForms : public QObject {
    Q_OBJECT

  public:
    TInflectedForms(QCheckBox* wide, QCheckBox* narrow, std::function<void()> pageChanged,
                    QObject* parent);

    // The boxes as saved (on: the base forms at once when the dictionary is in, else once it
    // has loaded).
    void Init(bool on);
    // The user switched the boxes: both show it, and the page is to be made again when that
    // changes what it gets (returns whether it does now).
    bool Switch(bool on);
    // What the page is made with now: null while off or while the dictionary loads.
    const parts::TBaseForms* BaseForms() const { return FBaseForms.get(); }

  private:
    void SetChecked(bool on);
    void UseDictionary();
    void DictionaryLoaded();
    void Disable();

    QCheckBox* FWide;
    QCheckBox* FNarrow;
    std::function<void()> FPageChanged;
    std::shared_ptr<const parts::TBaseForms> FBaseForms;
};

}  // namespace qv
