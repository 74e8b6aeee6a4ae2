#include "Player/PlayerMain.h"

int main(int argc, char** argv)
{
    return engine::player::PlayerMain(argc, argv);
}
