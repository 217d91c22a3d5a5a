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
    // Where the running program keeps its one-instance lock: $XDG_RUNTIME_DIR when set, else the
    // system's temporary folder joined with ".quorvel-run-<uid>"; ending with "/". Never the
    // temporary folder itself, which belongs to the program that runs.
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
