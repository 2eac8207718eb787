#pragma once

#include "CatalogueSource.h"

#include <string>

// Compiles the readable catalogue into the two catalogue stores of the bundle: the asana catalogue
// (model "Asanas") and the program catalogue (model "Programs"). Each file is written under a
// temporary name and renamed when complete, so a failed run leaves the previous store in place.
namespace CatalogueCompiler {

// Checks the catalogue's rules: every pose names an asana of the catalogue, asana levels and
// position types are the listed ones and the lists have no gaps, every asana has a level and a
// position type, breath-counted asanas are breathing exercises, every asana has a figure (joint
// angles within the figure's ranges, a known view and start, the muscle groups it works), and each
// program's duration is the sum of its poses. The first broken rule is described in `error`.
bool validate(CatalogueSource::Catalogue const& catalogue, std::string* error);

bool compile(CatalogueSource::Catalogue const& catalogue, std::string const& asanasPath, std::string const& programsPath,
    std::string* error);

// The demo user's stores ("Options.sqlite" and "Programs.sqlite" in `folder`): a profile with the
// default settings and the seeded quotes, copies of two ready-made programs with their music, one
// own program and a week of practice logs.
bool compileDemoData(CatalogueSource::Catalogue const& catalogue, std::string const& folder, std::string* error);

}
