#pragma once

#include <QRegularExpression>
#include <QString>

namespace Velora {

// The names of an export's output: the movie file, or the image-sequence folder and its files,
// for one source file and one destination folder.
class ExportNaming
{
public:
    // baseName: the name the run gave the output; empty takes the source file's base.
    ExportNaming(const QString& destination, const QString& fileName, const QString& baseName = QString());

    // The source file name without its last extension (the whole name when it has none).
    static QString baseNameOf(const QString& fileName);
    // Makes the destination folder with its missing parents; when it cannot be made, false with
    // the system's reason.
    static bool createDestination(const QString& folder, QString* reason);

    // The destination with one closing "/".
    QString destinationFolder() const { return m_destination; }
    // The output's base name: the source file's base unless the run gave another.
    QString baseName() const { return m_base; }
    // destination + file name for a movie format, the destination alone for the image sequence.
    QString outputFilePath(bool movie) const;
    // destination + base + ".mov": the name never leaves the destination folder.
    QString movieFilePath() const;
    QString imageSequenceFolder() const;
    // What an export writes and the output-exists rule tests: the movie file or the sequence folder.
    QString exportPath(bool movie) const;
    // destination + base + "/" + base + ".%1.tiff".
    QString imageFilePattern() const;
    // The same in another folder: where the sequence is written before it takes its name.
    QString imageFilePattern(const QString& folder) const;
    static QString imageFileName(const QString& pattern, qint64 frameNumber);
    // The names of the files an export of the sequence of that base writes, and no other.
    static QRegularExpression sequenceFiles(const QString& base);
    QRegularExpression sequenceFiles() const { return sequenceFiles(m_base); }
    // True when a path names the same file as the source, so that writing it would destroy the source.
    static bool isSameFile(const QString& output, const QString& source);

private:
    QString m_destination;
    QString m_fileName;
    QString m_base;
};

} // namespace Velora
