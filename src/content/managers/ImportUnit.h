#pragma once

#include "AsanaInfo.h"
#include "OwnAsanaFiles.h"

#include <EditItem.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Asana;
class Program;

// New own asanas and a new program of the current user, stored as one: all of them, or none, also
// when the application is stopped in the middle.
//
// Everything is made in the stores and the asanas' files are named first; commit() then writes the
// unit's journal (OwnAsanaFiles) into the user's folder before the first file moves, puts the files
// in place and saves the asana store and the program store, each save carrying the unit's token.
// They are two files: a program store that refuses (a full disk) takes the stored asanas back at
// once, and a run that ended anywhere leaves the journal, from which the next start finishes the
// unit (its program's store holds the token) or takes back what it made, and only that. While it
// saves, the unit holds some room on the disk, which it gives back should a save fail, so that
// taking the asanas back never fails for want of room; without that room it stores nothing. A unit
// destroyed without commit() leaves nothing behind. Main thread only.
class ImportUnit {
public:
    ImportUnit();
    ~ImportUnit();
    ImportUnit(ImportUnit const&) = delete;
    ImportUnit& operator=(ImportUnit const&) = delete;

    // Null, with the unit unusable (commit() then fails), when the asana cannot be made or its files
    // cannot be named; a refused identifier only drops that asana.
    std::shared_ptr<Asana> addOwnAsana(AsanaInfo const& info);
    std::shared_ptr<Program> addProgram(std::string const& name, std::vector<EditItem> const& items, std::string const& uuid,
        bool facebookRewarded);
    bool isEmpty() const { return m_made.empty() && !m_program; }
    // Whether something could not be made; commit() then stores nothing.
    bool hasFailed() const { return m_failed; }
    bool hasProgram() const { return m_program != nullptr; }

    // False, with nothing of the unit stored, when a store refuses or a file could not be written.
    // The added program is posted once it is stored.
    bool commit();
    void rollback();

    // Settles what a unit (or another change of own asanas) of the current user left when the run
    // that made it ended, if anything (OwnAsanaFiles::finishStoppedChanges).
    static void recover();
    static std::string journalPath();

private:
    bool takeBackStoredAsanas();

    // The new asanas with what they were made from, for their lengths once their files are in place.
    std::vector<std::pair<std::shared_ptr<Asana>, AsanaInfo>> m_made;
    std::shared_ptr<Program> m_program;
    OwnAsanaFiles m_files { OwnAsanaFiles::Journal::Import };
    bool m_failed { false };
    bool m_open { true };
};
