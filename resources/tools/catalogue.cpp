// The catalogue compiler.
//
//   zelvo-catalogue images <catalogue folder> <bundle folder> <listing file>
//       writes the listing of the pictures the catalogue names among the application's images (asana
//       thumbnails, program pictures) for zelvo-demo-image, with paths inside the bundle folder.
//   zelvo-catalogue stores <catalogue folder> <bundle folder>
//       compiles the asana catalogue "Asanas.sqlite" and the program catalogue "QRPrograms.sqlite".
//   zelvo-catalogue demo-data <catalogue folder> <folder>
//       writes the demo user's stores into the folder (the bundle's "demo_data").
#include "CatalogueSource.h"

#ifdef ZELVO_CATALOGUE_STORES
#include <CatalogueCompiler.h>
#endif

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int writeImageListing(CatalogueSource::Catalogue const& catalogue, std::string const& bundle, std::string const& listingPath)
{
    std::ofstream listing(listingPath + ".part");
    auto line = [&](std::string const& name, int size, std::string const& colour, std::string const& title,
                    std::string const& subtitle) {
        listing << bundle << '/' << name << '\t' << size << '\t' << size << '\t' << colour << '\t' << title << '\t'
                << subtitle << '\n';
        listing << bundle << '/' << CatalogueSource::name2x(name) << '\t' << size * 2 << '\t' << size * 2 << '\t'
                << colour << '\t' << title << '\t' << subtitle << '\n';
    };
    for (auto const& asana : catalogue.asanas) {
        line(CatalogueSource::fill(catalogue.media.thumb, asana.identifier), 64, asana.isBreathing ? "5B6C8F" : "00798C",
            CatalogueSource::text(asana.name, "en"), asana.sanskritName);
    }
    for (auto const& program : catalogue.programs) {
        std::string name = catalogue.programImage;
        if (auto at = name.find("%d"); at != std::string::npos)
            name.replace(at, 2, std::to_string(program.identifier));
        std::string colour = program.color.size() == 7 ? program.color.substr(1) : "30638E";
        line(name, 120, colour, CatalogueSource::text(program.name, "en"), {});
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
