#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "parts/BaseForms.h"

class QObject;

namespace qv {

// The program's one dictionary of base forms for the text view's "Bøjede former", loaded on a
// background thread the first time it is asked for and kept until the program ends (about
// 17 MiB, so it is not loaded before a text is about to be shown). Main thread only.
class TBaseFormsDictionary {
  public:
    TBaseFormsDictionary() = delete;

    // The dictionary (a path without ".aff" and ".dic") for loads from now on; Debian's Danish
    // one until set. A seam for tests.
    static void SetPath(const QString& path);
    static QString Path();
    // Both files can be read; says nothing of their contents.
    static bool Available();
    // Starts loading in the background unless the load of the current path has started.
    static void Preload();
    // The load of the current path has started (it may have ended).
    static bool LoadStarted();
    // The load of the current path has ended, well or not: Get() returns at once.
    static bool Ready();
    // Starts the load unless it has started, and calls done on the main thread once it has
    // ended (on a later turn of the event loop also when it already has), unless receiver is
    // gone by then.
    static void WhenLoaded(QObject* receiver, std::function<void()> done);
    // Waits for the load (a few hundred milliseconds at most); null when it failed.
    static std::shared_ptr<const parts::TBaseForms> Get();
};

}  // namespace qv
