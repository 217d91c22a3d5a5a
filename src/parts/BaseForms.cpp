#include "parts/BaseForms.h"

#include <hunspell.hxx>

#include <QFile>
#include <stdexcept>

namespace parts {

namespace {

const QString kAff = QStringLiteral(".aff");
const QString kDic = QStringLiteral(".dic");

bool Readable(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly);
}

}  // namespace

QString TBaseForms::DefaultDictionary() {
    return QStringLiteral("/usr/share/hunspell/da_DK");
}

bool TBaseForms::Available(const QString& dictionary) {
    return Readable(dictionary + kAff) && Readable(dictionary + kDic);
}

TBaseForms::TBaseForms(const QString& dictionary) {
    // Hunspell reports a missing file only on stderr and then knows no word.
    if (!Available(dictionary)) {
        throw std::runtime_error(
            QString("Cannot read the dictionary %1.aff/.dic").arg(dictionary).toStdString());
    }
    FHunspell = std::make_unique<Hunspell>(QFile::encodeName(dictionary + kAff).constData(),
                                           QFile::encodeName(dictionary + kDic).constData());
    const QString encoding = QString::fromStdString(FHunspell->get_dict_encoding());
    if (encoding.compare("UTF-8", Qt::CaseInsensitive) != 0) {
        throw std::runtime_error(QString("The dictionary %1 is in %2, not UTF-8")
                                     .arg(dictionary, encoding)
                                     .toStdString());
    }
}

TBaseForms::~TBaseForms() = default;

const std::vector<QString>& TBaseForms::Stems(QStringView word) const {
    const std::u16string_view key(word.utf16(), std::size_t(word.size()));
    const std::lock_guard<std::mutex> lock(FMutex);
    const auto found = FCache.find(key);
    if (found != FCache.end()) {
        return found->second;
    }
    std::vector<QString> stems;
    for (const std::string& stem : FHunspell->stem(word.toUtf8().toStdString())) {
        stems.push_back(QString::fromStdString(stem));
    }
    return FCache.emplace(std::u16string(key), std::move(stems)).first->second;
}

std::size_t TBaseForms::CachedWords() const {
    const std::lock_guard<std::mutex> lock(FMutex);
    return FCache.size();
}

}  // namespace parts
