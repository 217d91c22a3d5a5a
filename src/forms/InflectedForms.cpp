/*
 * Keeps the wide and the narrow panel's boxes in step and ties them to the base-forms dictionary.
 * Init applies the saved state once and Switch applies a user's click. Both reach UseDictionary,
 * which either takes the dictionary at once or registers DictionaryLoaded to run when it is ready.
 * FBaseForms is the shared state: null while off, while loading or without a dictionary. A late
 * load fills it and calls the page-changed callback, and Disable turns both boxes off and greys
 * them out.
 */
#include "forms/InflectedForms.h"

#include <QCheckBox>
#include <QSignalBlocker>

#include "core/BaseFormsDictionary.h"

namespace qv {

namespace {

const QString kNoDictionary = QString::fromUtf8(
    "Den danske ordbog til bøjede former (pakken hunspell-da) kunne ikke indlæses.");
const QString kTip = QString::fromUtf8(
    "Markerer også bøjede ord (vejen → vej) og sammensatte ord (skolebussen → skole + bus)");

}  // namespace

TInflectedForms::TInflectedForms(QCheckBox* wide, QCheckBox* narrow,
                                 std::function<void()> pageChanged, QObject* parent)
    : QObject(parent), FWide(wide), FNarrow(narrow), FPageChanged(std::move(pageChanged)) {}

void TInflectedForms::Init(bool on) {
    for (QCheckBox* box : {FWide, FNarrow}) {
        box->setToolTip(kTip);
    }
    if (!TBaseFormsDictionary::Available()) {
        Disable();
    } else if (on) {
        SetChecked(true);
        UseDictionary();
    }
}

bool TInflectedForms::Switch(bool on) {
    SetChecked(on);
    // Cleared first, so switching off, or on while the dictionary still loads, leaves the page
    // without base forms until a load fills it.
    FBaseForms = nullptr;
    if (on) {
        UseDictionary();
        // Plain as it is until the dictionary is in.
        return FBaseForms != nullptr;
    }
    return true;
}

void TInflectedForms::SetChecked(bool on) {
    // The boxes' own signals are the user's clicks, not this.
    for (QCheckBox* box : {FWide, FNarrow}) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
}

void TInflectedForms::UseDictionary() {
    if (!TBaseFormsDictionary::Ready()) {
        TBaseFormsDictionary::WhenLoaded(this, [this] { DictionaryLoaded(); });
        return;
    }
    FBaseForms = TBaseFormsDictionary::Get();
    // Ready, yet Get gives null: handled as having no dictionary, exactly as in Init.
    if (!FBaseForms) {
        Disable();
    }
}

void TInflectedForms::DictionaryLoaded() {
    // The boxes may have been switched off meanwhile, or on again (a second notice).
    if (!FWide->isChecked() || FBaseForms) {
        return;
    }
    UseDictionary();
    if (FBaseForms) {
        FPageChanged();
    }
}

void TInflectedForms::Disable() {
    SetChecked(false);
    for (QCheckBox* box : {FWide, FNarrow}) {
        box->setEnabled(false);
        box->setToolTip(kNoDictionary);
    }
}

}  // namespace qv
