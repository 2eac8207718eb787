// The catalogue compiler.
//
//   zelvo-catalogue images <catalogue folder> <bundle folder> <listing file>
//       writes the listing of the pictures the catalogue names among the application's images (asana
//       thumbnails, program pictures showing their key poses) for zelvo-demo-image, with paths inside
//       the bundle folder.
//   zelvo-catalogue stores <catalogue folder> <bundle folder>
//       compiles the asana catalogue "Asanas.sqlite" and the program catalogue "QRPrograms.sqlite".
//   zelvo-catalogue demo-data <catalogue folder> <folder>
//       writes the demo user's stores into the folder (the bundle's "demo_data").
#include "CatalogueSource.h"

#ifdef ZELVO_CATALOGUE_STORES
#include <CatalogueCompiler.h>
#endif

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// Up to three asanas that show what a program is about: spread over its poses, each once, rests and
// breathing exercises only when nothing else is there.
std::vector<std::string> keyPoses(CatalogueSource::Catalogue const& catalogue, CatalogueSource::Program const& program)
{
    std::vector<std::string> candidates, fallback;
    for (auto const& pose : program.poses) {
        auto const* asana = catalogue.asana(pose.asanaIdentifier);
        if (!asana || !asana->figure)
            continue;
        auto& list = asana->isBreathing || asana->identifier == "110" ? fallback : candidates;
        if (std::find(list.begin(), list.end(), asana->identifier) == list.end())
            list.push_back(asana->identifier);
    }
    if (candidates.empty())
        candidates = fallback;
    constexpr size_t Wanted = 3;
    if (candidates.size() <= Wanted)
        return candidates;
    std::vector<std::string> chosen;
    for (size_t i = 0; i < Wanted; ++i)
        chosen.push_back(candidates[i * (candidates.size() - 1) / (Wanted - 1)]);
    return chosen;
}

int writeImageListing(CatalogueSource::Catalogue const& catalogue, std::string const& bundle, std::string const& listingPath)
{
    std::ofstream listing(listingPath + ".part");
    auto line = [&](std::string const& name, int size, std::string const& what, std::string const& colour) {
        listing << bundle << '/' << name << '\t' << size << '\t' << size << '\t' << what << '\t' << colour << '\n';
        listing << bundle << '/' << CatalogueSource::name2x(name) << '\t' << size * 2 << '\t' << size * 2 << '\t' << what << '\t'
                << colour << '\n';
    };
    for (auto const& asana : catalogue.asanas)
        line(CatalogueSource::fill(catalogue.media.thumb, asana.identifier), 64, "thumb:" + asana.identifier, {});
    for (auto const& program : catalogue.programs) {
        std::string name = catalogue.programImage;
        if (auto at = name.find("%d"); at != std::string::npos)
            name.replace(at, 2, std::to_string(program.identifier));
        std::string colour = program.color.size() == 7 ? program.color.substr(1) : "30638E";
        std::string poses;
        for (auto const& identifier : keyPoses(catalogue, program))
            poses += (poses.empty() ? "" : ",") + identifier;
        line(name, 120, "poses:" + poses, colour);
    }
    listing.close();
    if (!listing || std::rename((listingPath + ".part").c_str(), listingPath.c_str()) != 0) {
        std::cerr << "zelvo-catalogue: cannot write " << listingPath << "\n";
        return 1;
    }
    return 0;
}

}

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: zelvo-catalogue images <catalogue> <bundle> <listing> | stores <catalogue> <bundle>\n";
        return 2;
    }
    std::string command = argv[1];
    std::string error;
    auto catalogue = CatalogueSource::load(argv[2], &error);
    if (!catalogue) {
        std::cerr << "zelvo-catalogue: " << error << "\n";
        return 1;
    }
    if (command == "images" && argc == 5)
        return writeImageListing(*catalogue, argv[3], argv[4]);
#ifdef ZELVO_CATALOGUE_STORES
    if (command == "stores") {
        std::string bundle = argv[3];
        if (!CatalogueCompiler::compile(*catalogue, bundle + "/Asanas.sqlite", bundle + "/QRPrograms.sqlite", &error)) {
            std::cerr << "zelvo-catalogue: " << error << "\n";
            return 1;
        }
        return 0;
    }
    if (command == "demo-data") {
        if (!CatalogueCompiler::compileDemoData(*catalogue, argv[3], &error)) {
            std::cerr << "zelvo-catalogue: " << error << "\n";
            return 1;
        }
        return 0;
    }
#endif
    std::cerr << "zelvo-catalogue: unknown command " << command << "\n";
    return 2;
}
