#pragma once

#include <QString>

namespace qv {

// The program's per-user folders and the file-system steps that create them.
class TFolders {
  public:
    TFolders() = delete;

    // Settings folder: the user's configuration folder joined with ".quorvel", ending with "/".
    static QString SettingsFolder();
    // Temporary folder: the system's temporary folder joined with ".quorvel-<uid>", ending with
    // "/". Each user gets a name of its own, since the system folder is shared.
    static QString TempFolder();
    // Where the running program keeps its one-instance lock and socket, a folder of its own that
    // no other user can have made first: "quorvel" in $XDG_RUNTIME_DIR when that is a folder of
    // the user's (whose rights stay as they are); else "quorvel/run-<host>" in the user's cache
    // folder; else ".quorvel-run-<uid>" in the system's temporary folder. The first of them
    // that can be made private is made so; ends with "/". Raises with a Danish message when none
    // can. Never the temporary folder, which belongs to the program that runs.
    static QString InstanceFolder();

    // Creates path with its missing parents when it does not exist. An empty path raises; a
    // creation that fails otherwise is not reported here (the first write there reports it).
    static void ForceDirectories(const QString& path);

    // Makes sure that path is a folder private to the current user: creates it (and its parents)
    // with owner-only rights when missing; raises when it is a symbolic link, not a folder, owned
    // by someone else, or cannot be created. Tightens the rights of an existing own folder.
    static void EnsurePrivateFolder(const QString& path);
};

}  // namespace qv
