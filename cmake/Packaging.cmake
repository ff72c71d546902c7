# `cpack` in the build folder: a ZIP of the installed folder on Windows, a
# .deb on Debian that depends on the runtime packages the program loads (its
# libraries, and the Qt plugins it needs at run time: the platform plugins),
# never on the -dev packages it was built with.
set(CPACK_PACKAGE_NAME "gerador-scripts")
set(CPACK_PACKAGE_VENDOR "Gerador de Scripts")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Gera scripts T-SQL de correção para o SQL Server da retaguarda")
set(CPACK_PACKAGE_DESCRIPTION
    "Ferramenta dos técnicos de suporte para o banco SQL Server de uma retaguarda de
varejo. Procura três tipos conhecidos de inconsistência (centavos de pagamentos
em cartão, registros de movimentação de cartão que faltam e notas fiscais
duplicadas em um mês) e escreve, para cada um, um script T-SQL de correção na
área de transferência. Nunca altera o banco: o script é executado primeiro em
um backup, conferido e só então aplicado ao banco original.
.
Sem banco configurado, abre um banco de demonstração embutido (SQLite), e o
título da janela o indica. O SQL Server é alcançado por ODBC (FreeTDS ou o
driver da Microsoft).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Suporte Gerador de Scripts <suporte@gerador-scripts.invalid>")
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libc6, libstdc++6, libgcc-s1, libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), \
qt6-qpa-plugins (>= 6.4), libsqlite3-0, zlib1g, libodbc2, libodbcinst2")
    # FreeTDS reaches SQL Server from Linux; suggested, since another driver
    # (Microsoft's) may be the one installed.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc")
endif()

include(CPack)
