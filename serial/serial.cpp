#include "serial/serial.h"

Serial::Serial(QObject *parent) : QObject(parent) {}
Serial::~Serial() = default;
void Serial::readMyCom() {}
void Serial::timerUpDate() {}
