#!/usr/bin/env python3
"""Makes src/platform/media/WarmFilm.cpp: a small film (twelve pictures of 1920x1080 in H.264, a
phone's size, and a moment of AAC sound, in MP4) that a picture process decodes once before its
first film, so that the first film a user's grid asks for does not pay the decoders' first setup.

Needs gst-launch-1.0 with x264enc and avenc_aac. Run from the repository's root."""
import pathlib
import subprocess
import tempfile

with tempfile.TemporaryDirectory() as folder:
    film = pathlib.Path(folder) / "warm.mp4"
    subprocess.run(
        ["gst-launch-1.0", "-q",
         "videotestsrc", "num-buffers=12", "pattern=ball", "!", "video/x-raw,width=1920,height=1080,framerate=30/1", "!",
         "x264enc", "!", "video/x-h264,profile=high", "!", "queue", "!", "mp4mux", "name=mux", "!", "filesink", f"location={film}",
         "audiotestsrc", "num-buffers=9", "!", "audioconvert", "!", "avenc_aac", "!", "queue", "!", "mux."],
        check=True)
    data = film.read_bytes()

rows = []
for start in range(0, len(data), 20):
    rows.append("    " + ", ".join(f"0x{b:02x}" for b in data[start:start + 20]) + ",")
source = f"""// Made by tools/media/make-warm-film.py: do not edit.
#include "WarmFilm.h"

namespace Media {{

namespace {{

unsigned char const bytes[] = {{
{chr(10).join(rows)}
}};

}}

std::string_view warmFilm()
{{
    return {{ reinterpret_cast<char const*>(bytes), sizeof bytes }};
}}

}}
"""
pathlib.Path("src/platform/media/WarmFilm.cpp").write_text(source)
