#pragma once

#include <QString>

namespace qv {

class TAppLocal {
  public:
    TAppLocal() = delete;
    // The local folder (word list copy), without a trailing separator; created when missing.
    // Here it is the same folder as the settings folder.
    static QString GetAppLocalFolder();
};

}  // namespace qv
