#pragma once

// Commands of velmora-cli beyond "check". Each takes the arguments after its
// name, prints French messages on stderr and returns the exit status.

#include <string>
#include <vector>

int runRenderCommand(const std::vector<std::string>& args, int argc, char** argv);

// velmora-cli analyse FICHIER [--json] [--no-cache]: analyses a soundtrack as
// the program does and prints its duration, frame count, frame rate and beat
// grid (0 done, 1 analysis failed, 2 wrong arguments). The analysis goes
// through the program's soundtrack cache in the per-user data folder (read,
// then filled); --no-cache neither reads nor writes it.
int runAnalyseCommand(const std::vector<std::string>& args);

// velmora-cli devices: lists the audio inputs as the window offers them
// ("entrée\t<id>\t<label>") and the cameras ("caméra\t<id>\t<description>"),
// or says there are none (0 done, 2 wrong arguments).
int runDevicesCommand(const std::vector<std::string>& args, int argc, char** argv);

// velmora-cli ltc --rate R --start HH:MM:SS:FF --seconds S --out FICHIER.wav:
// writes S seconds of LTC timecode from that label at rate R (24, 25, 29.97
// drop frame, 30) as a mono 16-bit WAV at 48000 Hz (0 done, 1 not written,
// 2 wrong arguments).
int runLtcCommand(const std::vector<std::string>& args);
