#include "core/BaseFormsDictionary.h"

#include <future>

#include "shared/logfile.h"

namespace qv {

namespace {

struct TState {
    QString Path = parts::TBaseForms::DefaultDictionary();
    QString LoadedPath;
    std::shared_future<std::shared_ptr<const parts::TBaseForms>> Load;
};

TState& State() {
    static TState state;
    return state;
}

}  // namespace

void TBaseFormsDictionary::SetPath(const QString& path) {
    State().Path = path;
}

QString TBaseFormsDictionary::Path() {
    return State().Path;
}

bool TBaseFormsDictionary::Available() {
    return parts::TBaseForms::Available(State().Path);
}

void TBaseFormsDictionary::Preload() {
    TState& state = State();
    if (state.Load.valid() && state.LoadedPath == state.Path) {
        return;
    }
    state.LoadedPath = state.Path;
    state.Load = std::async(std::launch::async, [path = state.Path] {
                     return std::shared_ptr<const parts::TBaseForms>(
                         std::make_shared<parts::TBaseForms>(path));
                 }).share();
}

bool TBaseFormsDictionary::LoadStarted() {
    const TState& state = State();
    return state.Load.valid() && state.LoadedPath == state.Path;
}

std::shared_ptr<const parts::TBaseForms> TBaseFormsDictionary::Get() {
    Preload();
    try {
        return State().Load.get();
    } catch (const std::exception& e) {
        logfile::LogException(e, "Loading the dictionary of base forms");
        return nullptr;
    }
}

}  // namespace qv
