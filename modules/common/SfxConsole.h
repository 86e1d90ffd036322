#pragma once
// The overwrite question of the self-extractor programs, asked on their terminal. They are small
// stand-alone programs, so this stays header-only and free of Qt.

#include <iostream>
#include <string>
#include <unistd.h>

enum class Answer { Ask, Yes, No };

// Answer::Yes or ::No from the command line decides; otherwise the user is asked, and without a
// terminal the answer is no, so nothing is replaced unasked.
inline bool askOnConsole(const std::string &question, Answer answer)
{
    if (answer != Answer::Ask)
        return answer == Answer::Yes;
    if (!isatty(STDIN_FILENO))
        return false;
    std::cout << question << " [y/N] " << std::flush;
    std::string reply;
    std::getline(std::cin, reply);
    return !reply.empty() && (reply[0] == 'y' || reply[0] == 'Y');
}
