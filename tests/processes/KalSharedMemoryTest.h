/*
 * Static wrappers that forward to the single KalSharedMemory instance, so that the tests and the
 * shm_peer helper can insert, write, read, fetch and delete keyed segments and count the entries
 * of the table.
 */
#pragma once
// Reaches the private members of KalSharedMemory for the tests.
#include "processes/KalSharedMemory.h"

#include <QSharedMemory>

struct KalSharedMemoryTest
{
    static KalSharedMemory* table() { return KalSharedMemory::Instance(); }
    static bool insert(const QString& key) { return table()->insertSharedMemory(key); }
    static bool write(const QString& key, const QString& value) { return table()->writeSharedMemory(key, value); }
    static QString read(const QString& key) { return table()->readSharedMemory(key); }
    static QSharedMemory* get(const QString& key) { return table()->getSharedMemory(key); }
    static bool remove(const QString& key) { return table()->deleteSharedMemory(key); }
    static size_t size() { return table()->m_table.size(); }
};
