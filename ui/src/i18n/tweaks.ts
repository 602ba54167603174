// Tweak names and descriptions for the languages the catalogue does not carry
// (it holds English and Urdu). Quoted Windows and browser texts are given as
// those programs show them in the language.
import type { TweakLang, TweakTexts } from "./languages";

const hi: TweakTexts = {
  game_mode: ["Windows गेम मोड चालू", "Windows को बताता है कि चल रहे गेम को बैकग्राउंड कामों से ज़्यादा प्राथमिकता दे।"],
  game_dvr_off: ["Xbox बैकग्राउंड रिकॉर्डिंग बंद", "Game Bar को बैकग्राउंड में चुपचाप गेमप्ले रिकॉर्ड करने से रोकता है, जिससे FPS घटते हैं।"],
  mouse_accel_off: [
    "माउस एक्सेलेरेशन बंद",
    "“पॉइंटर की सटीकता बढ़ाएँ” को बंद करता है, ताकि किसी भी रफ़्तार पर निशाना उतनी ही दूरी तय करे।",
  ],
  multimedia_games: [
    "शेड्यूलर में गेम को प्राथमिकता",
    "बैकग्राउंड मीडिया कामों के लिए कम CPU रखता है और Windows गेम को जो प्राथमिकता देता है, उसे बढ़ाता है।",
  ],
  foreground_boost: [
    "सामने वाली विंडो को तरजीह",
    "सामने चल रहे प्रोग्राम (आपके गेम) को बैकग्राउंड प्रोग्रामों से ज़्यादा लंबे और ज़्यादा बार CPU समय देता है।",
  ],
  timer_resolution_global: [
    "सटीक गेम टाइमर (Windows 11)",
    "गेम के 1 ms टाइमर के अनुरोध को फिर से पूरे सिस्टम पर लागू होने देता है, जिससे फ़्रेम पेसिंग सहज होती है। Windows 10 पर कोई असर नहीं।",
  ],
  hags_on: [
    "हार्डवेयर-एक्सेलेरेटेड GPU शेड्यूलिंग",
    "ग्राफ़िक्स कार्ड को अपनी मेमोरी खुद संभालने देता है, जिससे लेटेंसी कम हो सकती है। इसके लिए सपोर्ट करने वाला GPU और ड्राइवर चाहिए (GTX 1000 / RX 5000 या नया)।",
  ],
  fullscreen_opt_off: [
    "फ़ुलस्क्रीन ऑप्टिमाइज़ेशन बंद",
    "फ़ुलस्क्रीन गेम को असली एक्सक्लूसिव मोड में चलाता है। पुराने DirectX गेम में इनपुट लैग कम हो सकता है, लेकिन Alt+Tab धीमा होगा और ऑटो HDR काम करना बंद कर देगा।",
  ],
  mpo_off: [
    "फ़्लिकर और अटकन ठीक करें (MPO बंद)",
    "मल्टीप्लेन ओवरले बंद करता है। इसे तभी इस्तेमाल करें जब गेम या ब्राउज़र में स्क्रीन फ़्लिकर, काली चमक या अटकन दिखे; यह कुछ NVIDIA ड्राइवरों का जाना-माना इलाज है।",
  ],
  power_high: [
    "हाई परफ़ॉर्मेंस पावर प्लान",
    "बिजली बचाने के बजाय CPU को पूरी रफ़्तार पर रखता है। लैपटॉप पर इससे बैटरी ज़्यादा खर्च होती है।",
  ],
  power_throttling_off: [
    "पावर थ्रॉटलिंग बंद",
    "Windows को उन प्रोग्रामों को धीमा करने से रोकता है जिन्हें वह बैकग्राउंड में समझता है, जैसे वॉइस चैट या स्ट्रीम।",
  ],
  background_apps_off: [
    "बैकग्राउंड Store ऐप्स बंद",
    "Microsoft Store ऐप्स को इस्तेमाल न होने पर चलने से रोकता है। RAM और CPU खाली होते हैं।",
  ],
  startup_delay_off: [
    "तेज़ स्टार्टअप ऐप्स",
    "साइन-इन के बाद स्टार्टअप प्रोग्राम शुरू करने से पहले Windows जो देरी जोड़ता है, उसे हटाता है।",
  ],
  error_reporting_off: [
    "Windows एरर रिपोर्टिंग बंद",
    "किसी प्रोग्राम के क्रैश होने के बाद Windows को बैकग्राउंड में क्रैश रिपोर्ट इकट्ठा और अपलोड करने से रोकता है।",
  ],
  compat_assistant_off: [
    "प्रोग्राम कम्पैटिबिलिटी असिस्टेंट बंद",
    "Windows को आपके खोले गए हर प्रोग्राम पर कम्पैटिबिलिटी समस्याओं के लिए नज़र रखने से रोकता है।",
  ],
  browser_background_off: [
    "बंद करने के बाद ब्राउज़र न चलें",
    "Edge और Chrome को बंद करने के बाद मेमोरी में रहने से रोकता है। ब्राउज़र में “आपके संगठन द्वारा प्रबंधित” दिखेगा; वह इसी सेटिंग की वजह से है।",
  ],
  ads_id_off: ["विज्ञापन आईडी बंद", "ऐप्स को निजी विज्ञापन दिखाने के लिए आपकी Windows विज्ञापन आईडी इस्तेमाल करने से रोकता है।"],
  suggestions_off: [
    "स्टार्ट मेनू के विज्ञापन और टिप्स बंद",
    "स्टार्ट में सुझाए गए ऐप्स, टिप्स और सेटिंग्स के सुझाव हटाता है, और Windows को प्रचारित ऐप्स चुपचाप इंस्टॉल करने से रोकता है।",
  ],
  tailored_experiences_off: ["अनुकूलित अनुभव बंद", "Microsoft को आपके डायग्नोस्टिक डेटा से निजी टिप्स और ऑफ़र दिखाने से रोकता है।"],
  web_search_off: [
    "स्टार्ट सर्च में वेब नतीजे बंद",
    "स्टार्ट मेनू सर्च सिर्फ़ आपके PC में खोजता है, Bing में नहीं। सर्च तेज़ होता है और आप जो टाइप करते हैं वह ऑनलाइन नहीं भेजा जाता।",
  ],
  telemetry_min: [
    "डायग्नोस्टिक डेटा न्यूनतम",
    "Microsoft को सिर्फ़ ज़रूरी डायग्नोस्टिक डेटा भेजता है, जो Windows Home और Pro में सबसे निचला स्तर है।",
  ],
  visual_effects_perf: [
    "परफ़ॉर्मेंस के लिए विज़ुअल इफ़ेक्ट्स",
    "विंडो एनिमेशन और परछाइयाँ बंद करता है। Windows सादा दिखता है, लेकिन कमज़ोर PC पर तेज़ महसूस होता है।",
  ],
  transparency_off: ["ट्रांसपेरेंसी इफ़ेक्ट्स बंद", "टास्कबार और स्टार्ट मेनू को ठोस बनाता है। कमज़ोर ग्राफ़िक्स पर GPU का काम बचाता है।"],
  menu_delay_short: ["फुर्तीले मेनू", "मेनू 400 ms के बजाय 100 ms में खुलते हैं।"],
  network_throttling_off: [
    "नेटवर्क थ्रॉटलिंग बंद",
    "मीडिया चलते समय Windows को नेटवर्क पैकेट सीमित करने से रोकता है। कुछ ऑनलाइन गेम में मदद करता है; फ़ायदा अलग-अलग होता है।",
  ],
  ntfs_last_access_off: [
    "आख़िरी एक्सेस का समय न लिखें",
    "हर बार फ़ाइल पढ़े जाने पर Windows टाइमस्टैम्प लिखना बंद कर देता है, जिससे गेम लोड होते समय डिस्क का काम बचता है।",
  ],
};

const ar: TweakTexts = {
  game_mode: ["تشغيل وضع الألعاب في Windows", "يطلب من Windows منح اللعبة قيد التشغيل أولوية على مهام الخلفية."],
  game_dvr_off: [
    "إيقاف تسجيل Xbox في الخلفية",
    "يمنع Game Bar من تسجيل اللعب بصمت في الخلفية، وهو ما يخفض معدل الإطارات.",
  ],
  mouse_accel_off: ["إيقاف تسارع الماوس", "يوقف خيار «تحسين دقة المؤشر» كي يتحرك التصويب المسافة نفسها بأي سرعة."],
  multimedia_games: [
    "إعطاء الألعاب أولوية في المجدول",
    "يحجز قدرًا أقل من المعالج لمهام الوسائط في الخلفية ويرفع الأولوية التي يمنحها Windows للألعاب.",
  ],
  foreground_boost: [
    "تفضيل النافذة النشطة",
    "يمنح البرنامج في الواجهة (لعبتك) فترات معالجة أطول وأكثر تكرارًا من برامج الخلفية.",
  ],
  timer_resolution_global: [
    "مؤقّتات ألعاب دقيقة (Windows 11)",
    "يجعل طلب اللعبة لمؤقّت بدقة 1 مللي ثانية يسري على النظام كله مجددًا، مما يجعل تتابع الإطارات أكثر سلاسة. لا تأثير له على Windows 10.",
  ],
  hags_on: [
    "جدولة GPU المسرَّعة بالأجهزة",
    "يترك لبطاقة الرسومات إدارة ذاكرتها بنفسها، مما قد يقلل زمن الاستجابة. يتطلب GPU وبرنامج تشغيل يدعمانها (GTX 1000 / RX 5000 أو أحدث).",
  ],
  fullscreen_opt_off: [
    "إيقاف تحسينات ملء الشاشة",
    "يشغّل ألعاب ملء الشاشة في الوضع الحصري الفعلي. قد يقلل تأخر الإدخال في ألعاب DirectX القديمة، لكن \u2066Alt+Tab\u2069 يصبح أبطأ ويتوقف HDR التلقائي عن العمل.",
  ],
  mpo_off: [
    "إصلاح الوميض والتقطّع (إيقاف MPO)",
    "يوقف التراكب متعدد المستويات. استخدمه فقط إذا رأيت وميضًا في الشاشة أو ومضات سوداء أو تقطّعًا في الألعاب أو المتصفحات؛ فهو إصلاح معروف لبعض برامج تشغيل NVIDIA.",
  ],
  power_high: [
    "خطة الطاقة «أداء عالٍ»",
    "يُبقي المعالج بسرعته الكاملة بدلًا من توفير الطاقة. على الحواسيب المحمولة يستهلك هذا البطارية أكثر.",
  ],
  power_throttling_off: [
    "إيقاف تقييد الطاقة",
    "يمنع Windows من إبطاء البرامج التي يظن أنها في الخلفية، مثل الدردشة الصوتية أو البث.",
  ],
  background_apps_off: [
    "إيقاف تطبيقات Store في الخلفية",
    "يمنع تطبيقات Microsoft Store من العمل عندما لا تستخدمها. يحرّر الذاكرة والمعالج.",
  ],
  startup_delay_off: [
    "تسريع تطبيقات بدء التشغيل",
    "يزيل التأخير الذي يضيفه Windows قبل تشغيل برامج بدء التشغيل بعد تسجيل الدخول.",
  ],
  error_reporting_off: [
    "إيقاف الإبلاغ عن الأخطاء في Windows",
    "يمنع Windows من جمع تقارير الأعطال ورفعها في الخلفية بعد تعطل أي برنامج.",
  ],
  compat_assistant_off: ["إيقاف مساعد توافق البرامج", "يمنع Windows من مراقبة كل برنامج تشغّله بحثًا عن مشكلات التوافق."],
  browser_background_off: [
    "منع المتصفحات من العمل بعد إغلاقها",
    "يمنع Edge وChrome من البقاء في الذاكرة بعد إغلاقهما. سيعرض المتصفح عبارة «تتم إدارته من قِبل مؤسستك»؛ وسببها هذا الإعداد.",
  ],
  ads_id_off: [
    "إيقاف معرّف الإعلانات",
    "يمنع التطبيقات من استخدام معرّف الإعلانات الخاص بك في Windows لعرض إعلانات مخصصة.",
  ],
  suggestions_off: [
    "إيقاف إعلانات ونصائح قائمة ابدأ",
    "يزيل التطبيقات المقترحة في ابدأ والنصائح واقتراحات الإعدادات، ويمنع Windows من تثبيت تطبيقات ترويجية دون علمك.",
  ],
  tailored_experiences_off: [
    "إيقاف التجارب المخصصة",
    "يمنع Microsoft من استخدام بيانات التشخيص الخاصة بك لعرض نصائح وعروض مخصصة.",
  ],
  web_search_off: [
    "إيقاف نتائج الويب في بحث ابدأ",
    "يبحث بحث قائمة ابدأ في جهازك فقط، لا في Bing. يصبح البحث أسرع ويتوقف عن إرسال ما تكتبه عبر الإنترنت.",
  ],
  telemetry_min: [
    "بيانات التشخيص إلى الحد الأدنى",
    "يرسل إلى Microsoft بيانات التشخيص المطلوبة فقط، وهو أدنى مستوى يسمح به Windows Home وPro.",
  ],
  visual_effects_perf: [
    "المؤثرات المرئية لصالح الأداء",
    "يوقف حركات النوافذ وظلالها. يبدو Windows أبسط لكنه يصبح أسرع على الأجهزة الضعيفة.",
  ],
  transparency_off: [
    "إيقاف تأثيرات الشفافية",
    "يجعل شريط المهام وقائمة ابدأ معتمين. يوفّر عمل GPU على الرسوميات الضعيفة.",
  ],
  menu_delay_short: ["قوائم أسرع استجابة", "تُفتح القوائم بعد 100 مللي ثانية بدلًا من 400 مللي ثانية."],
  network_throttling_off: [
    "إيقاف تقييد الشبكة",
    "يمنع Windows من الحد من حزم الشبكة أثناء تشغيل الوسائط. يفيد بعض الألعاب عبر الإنترنت؛ وتتفاوت المكاسب.",
  ],
  ntfs_last_access_off: [
    "تخطي طوابع آخر وصول",
    "يتوقف Windows عن كتابة طابع زمني في كل مرة تتم فيها قراءة ملف، مما يوفّر عمل القرص أثناء تحميل الألعاب.",
  ],
};

const es: TweakTexts = {
  game_mode: [
    "Modo de juego de Windows activado",
    "Indica a Windows que dé prioridad al juego en ejecución sobre las tareas en segundo plano.",
  ],
  game_dvr_off: [
    "Grabación de Xbox en segundo plano desactivada",
    "Impide que Game Bar grabe la partida en silencio en segundo plano, algo que cuesta FPS.",
  ],
  mouse_accel_off: [
    "Aceleración del mouse desactivada",
    "Desactiva «Mejorar precisión del puntero» para que la mira se mueva la misma distancia a cualquier velocidad.",
  ],
  multimedia_games: [
    "Priorizar juegos en el programador",
    "Reserva menos CPU para tareas multimedia en segundo plano y aumenta la prioridad que Windows da a los juegos.",
  ],
  foreground_boost: [
    "Favorecer la ventana activa",
    "Da al programa en primer plano (tu juego) turnos de CPU más largos y frecuentes que a los programas en segundo plano.",
  ],
  timer_resolution_global: [
    "Temporizadores de juego precisos (Windows 11)",
    "Hace que la petición de un juego de un temporizador de 1 ms vuelva a aplicarse a todo el sistema, lo que suaviza el ritmo de fotogramas. Sin efecto en Windows 10.",
  ],
  hags_on: [
    "Programación de GPU acelerada por hardware",
    "Deja que la tarjeta gráfica gestione su propia memoria, lo que puede reducir la latencia. Requiere una GPU y un controlador compatibles (GTX 1000 / RX 5000 o posterior).",
  ],
  fullscreen_opt_off: [
    "Optimizaciones de pantalla completa desactivadas",
    "Ejecuta los juegos a pantalla completa en modo exclusivo real. Puede reducir el retraso de entrada en juegos DirectX antiguos, pero Alt+Tab es más lento y el HDR automático deja de funcionar.",
  ],
  mpo_off: [
    "Corregir parpadeo y tirones (MPO desactivado)",
    "Desactiva la superposición multiplano. Úsalo solo si ves parpadeo en la pantalla, destellos negros o tirones en juegos o navegadores; es una solución conocida para algunos controladores de NVIDIA.",
  ],
  power_high: [
    "Plan de energía Alto rendimiento",
    "Mantiene la CPU a máxima velocidad en lugar de ahorrar energía. En portátiles gasta más batería.",
  ],
  power_throttling_off: [
    "Limitación de energía desactivada",
    "Impide que Windows ralentice los programas que cree que están en segundo plano, como el chat de voz o una transmisión.",
  ],
  background_apps_off: [
    "Apps de Microsoft Store en segundo plano desactivadas",
    "Impide que las aplicaciones de Microsoft Store se ejecuten cuando no las usas. Libera RAM y CPU.",
  ],
  startup_delay_off: [
    "Aplicaciones de arranque más rápidas",
    "Elimina el retraso que Windows añade antes de abrir tus programas de arranque tras iniciar sesión.",
  ],
  error_reporting_off: [
    "Informe de errores de Windows desactivado",
    "Impide que Windows recopile y envíe informes de bloqueo en segundo plano cuando un programa falla.",
  ],
  compat_assistant_off: [
    "Asistente para la compatibilidad de programas desactivado",
    "Impide que Windows vigile cada programa que abres en busca de problemas de compatibilidad.",
  ],
  browser_background_off: [
    "Los navegadores no siguen activos al cerrarlos",
    "Impide que Edge y Chrome sigan en memoria después de cerrarlos. El navegador mostrará «Administrado por tu organización»; se debe a este ajuste.",
  ],
  ads_id_off: [
    "Id. de publicidad desactivado",
    "Impide que las aplicaciones usen tu identificador de publicidad de Windows para mostrarte anuncios personalizados.",
  ],
  suggestions_off: [
    "Anuncios y consejos del menú Inicio desactivados",
    "Quita las aplicaciones sugeridas en Inicio, los consejos y las sugerencias de Configuración, e impide que Windows instale en silencio aplicaciones promocionadas.",
  ],
  tailored_experiences_off: [
    "Experiencias personalizadas desactivadas",
    "Impide que Microsoft use tus datos de diagnóstico para mostrarte consejos y ofertas personalizados.",
  ],
  web_search_off: [
    "Resultados web en la búsqueda de Inicio desactivados",
    "La búsqueda del menú Inicio solo busca en tu PC, no en Bing. Es más rápida y deja de enviar a internet lo que escribes.",
  ],
  telemetry_min: [
    "Datos de diagnóstico al mínimo",
    "Envía a Microsoft solo los datos de diagnóstico obligatorios, el nivel más bajo que permiten Windows Home y Pro.",
  ],
  visual_effects_perf: [
    "Efectos visuales para rendimiento",
    "Desactiva las animaciones y sombras de las ventanas. Windows se ve más sencillo, pero va más ágil en equipos modestos.",
  ],
  transparency_off: [
    "Efectos de transparencia desactivados",
    "Hace opacos la barra de tareas y el menú Inicio. Ahorra trabajo a la GPU en gráficos modestos.",
  ],
  menu_delay_short: ["Menús más ágiles", "Los menús se abren a los 100 ms en lugar de a los 400 ms."],
  network_throttling_off: [
    "Limitación de red desactivada",
    "Impide que Windows limite los paquetes de red mientras se reproduce contenido multimedia. Ayuda en algunos juegos en línea; la mejora varía.",
  ],
  ntfs_last_access_off: [
    "Omitir marcas de último acceso",
    "Windows deja de escribir una marca de tiempo cada vez que se lee un archivo, lo que ahorra trabajo al disco mientras cargan los juegos.",
  ],
};

const pt: TweakTexts = {
  game_mode: [
    "Modo de Jogo do Windows ativado",
    "Faz o Windows dar prioridade ao jogo em execução sobre as tarefas em segundo plano.",
  ],
  game_dvr_off: [
    "Gravação do Xbox em segundo plano desativada",
    "Impede a Game Bar de gravar a jogatina em segundo plano sem avisar, o que custa FPS.",
  ],
  mouse_accel_off: [
    "Aceleração do mouse desativada",
    "Desativa “Aumentar precisão do ponteiro” para que a mira se mova a mesma distância em qualquer velocidade.",
  ],
  multimedia_games: [
    "Priorizar jogos no agendador",
    "Reserva menos CPU para tarefas de mídia em segundo plano e aumenta a prioridade que o Windows dá aos jogos.",
  ],
  foreground_boost: [
    "Favorecer a janela ativa",
    "Dá ao programa em primeiro plano (seu jogo) turnos de CPU mais longos e frequentes do que aos programas em segundo plano.",
  ],
  timer_resolution_global: [
    "Temporizadores de jogo precisos (Windows 11)",
    "Faz o pedido de um jogo por um temporizador de 1 ms valer de novo para todo o sistema, o que deixa o ritmo de quadros mais estável. Sem efeito no Windows 10.",
  ],
  hags_on: [
    "Agendamento de GPU acelerado por hardware",
    "Deixa a placa de vídeo gerenciar a própria memória, o que pode reduzir a latência. Requer GPU e driver compatíveis (GTX 1000 / RX 5000 ou mais recentes).",
  ],
  fullscreen_opt_off: [
    "Otimizações de tela cheia desativadas",
    "Executa jogos em tela cheia no modo exclusivo de verdade. Pode reduzir o atraso de entrada em jogos DirectX antigos, mas o Alt+Tab fica mais lento e o HDR Automático para de funcionar.",
  ],
  mpo_off: [
    "Corrigir tremulação e engasgos (MPO desativado)",
    "Desativa a sobreposição multiplano. Use só se você vir a tela tremulando, flashes pretos ou engasgos em jogos ou navegadores; é uma correção conhecida para alguns drivers da NVIDIA.",
  ],
  power_high: [
    "Plano de energia Alto desempenho",
    "Mantém a CPU na velocidade máxima em vez de economizar energia. Em notebooks, isso gasta mais bateria.",
  ],
  power_throttling_off: [
    "Limitação de energia desativada",
    "Impede o Windows de deixar mais lentos os programas que ele acha que estão em segundo plano, como chat de voz ou uma transmissão.",
  ],
  background_apps_off: [
    "Apps da Microsoft Store em segundo plano desativados",
    "Impede que os apps da Microsoft Store rodem quando você não os está usando. Libera RAM e CPU.",
  ],
  startup_delay_off: [
    "Apps de inicialização mais rápidos",
    "Remove o atraso que o Windows adiciona antes de abrir seus programas de inicialização depois que você entra na conta.",
  ],
  error_reporting_off: [
    "Relatório de Erros do Windows desativado",
    "Impede o Windows de coletar e enviar relatórios de falhas em segundo plano depois que um programa trava.",
  ],
  compat_assistant_off: [
    "Assistente de Compatibilidade de Programas desativado",
    "Impede o Windows de monitorar cada programa que você abre em busca de problemas de compatibilidade.",
  ],
  browser_background_off: [
    "Navegadores não rodam depois de fechados",
    "Impede que o Edge e o Chrome continuem na memória depois que você os fecha. O navegador vai mostrar “Gerenciado pela sua organização”; é por causa desta configuração.",
  ],
  ads_id_off: [
    "ID de publicidade desativado",
    "Impede que os apps usem seu ID de publicidade do Windows para mostrar anúncios personalizados.",
  ],
  suggestions_off: [
    "Anúncios e dicas do menu Iniciar desativados",
    "Remove os apps sugeridos no Iniciar, as dicas e as sugestões das Configurações, e impede o Windows de instalar apps promovidos sem avisar.",
  ],
  tailored_experiences_off: [
    "Experiências personalizadas desativadas",
    "Impede a Microsoft de usar seus dados de diagnóstico para mostrar dicas e ofertas personalizadas.",
  ],
  web_search_off: [
    "Resultados da web na pesquisa do Iniciar desativados",
    "A pesquisa do menu Iniciar procura só no seu PC, não no Bing. Ela fica mais rápida e para de enviar para a internet o que você digita.",
  ],
  telemetry_min: [
    "Dados de diagnóstico no mínimo",
    "Envia à Microsoft apenas os dados de diagnóstico obrigatórios, o nível mais baixo que o Windows Home e o Pro permitem.",
  ],
  visual_effects_perf: [
    "Efeitos visuais para desempenho",
    "Desativa animações e sombras das janelas. O Windows fica mais simples, mas parece mais rápido em PCs fracos.",
  ],
  transparency_off: [
    "Efeitos de transparência desativados",
    "Deixa a barra de tarefas e o menu Iniciar opacos. Poupa trabalho da GPU em placas de vídeo fracas.",
  ],
  menu_delay_short: ["Menus mais ágeis", "Os menus abrem após 100 ms em vez de 400 ms."],
  network_throttling_off: [
    "Limitação de rede desativada",
    "Impede o Windows de limitar os pacotes de rede enquanto uma mídia é reproduzida. Ajuda em alguns jogos online; os ganhos variam.",
  ],
  ntfs_last_access_off: [
    "Não gravar data do último acesso",
    "O Windows deixa de gravar a data e hora toda vez que um arquivo é lido, o que poupa trabalho do disco enquanto os jogos carregam.",
  ],
};

const tr: TweakTexts = {
  game_mode: ["Windows Oyun Modu açık", "Windows'a, çalışan oyuna arka plandaki işlerden öncelik vermesini söyler."],
  game_dvr_off: [
    "Xbox arka plan kaydı kapalı",
    "Game Bar'ın oyunu arka planda sessizce kaydetmesini engeller; bu kayıt FPS düşürür.",
  ],
  mouse_accel_off: [
    "Fare ivmesi kapalı",
    "“İşaretçi hassasiyetini artır” seçeneğini kapatır; böylece nişangâh her hızda aynı mesafeyi kat eder.",
  ],
  multimedia_games: [
    "Zamanlayıcıda oyunlara öncelik ver",
    "Arka plandaki medya görevlerine daha az CPU ayırır ve Windows'un oyunlara verdiği önceliği yükseltir.",
  ],
  foreground_boost: [
    "Etkin pencereyi kayır",
    "Öndeki programa (oyununuza) arka plan programlarından daha uzun ve daha sık CPU süresi verir.",
  ],
  timer_resolution_global: [
    "Hassas oyun zamanlayıcıları (Windows 11)",
    "Bir oyunun 1 ms zamanlayıcı isteğinin yeniden tüm sistemde geçerli olmasını sağlar; bu da kare akışını düzgünleştirir. Windows 10'da etkisi yoktur.",
  ],
  hags_on: [
    "Donanım hızlandırmalı GPU zamanlaması",
    "Ekran kartının kendi belleğini yönetmesine izin verir; bu, gecikmeyi azaltabilir. Destekleyen bir GPU ve sürücü gerekir (GTX 1000 / RX 5000 veya daha yenisi).",
  ],
  fullscreen_opt_off: [
    "Tam ekran iyileştirmeleri kapalı",
    "Tam ekran oyunları gerçek özel modda çalıştırır. Eski DirectX oyunlarında giriş gecikmesini azaltabilir, ancak Alt+Tab yavaşlar ve Otomatik HDR çalışmaz.",
  ],
  mpo_off: [
    "Titreme ve takılmayı düzelt (MPO kapalı)",
    "Çok düzlemli kaplamayı kapatır. Yalnızca oyunlarda veya tarayıcılarda ekran titremesi, siyah yanıp sönmeler ya da takılma görüyorsanız kullanın; bazı NVIDIA sürücüleri için bilinen bir çözümdür.",
  ],
  power_high: [
    "Yüksek Performans güç planı",
    "Güç tasarrufu yerine CPU'yu tam hızda tutar. Dizüstü bilgisayarlarda daha fazla pil harcar.",
  ],
  power_throttling_off: [
    "Güç azaltma kapalı",
    "Windows'un arka planda sandığı programları (sesli sohbet veya yayın gibi) yavaşlatmasını engeller.",
  ],
  background_apps_off: [
    "Arka plandaki Store uygulamaları kapalı",
    "Microsoft Store uygulamalarının siz kullanmıyorken çalışmasını engeller. RAM ve CPU boşaltır.",
  ],
  startup_delay_off: [
    "Daha hızlı başlangıç uygulamaları",
    "Oturum açtıktan sonra Windows'un başlangıç programlarınızı başlatmadan önce eklediği gecikmeyi kaldırır.",
  ],
  error_reporting_off: [
    "Windows Hata Bildirimi kapalı",
    "Bir program çöktükten sonra Windows'un arka planda çökme raporları toplayıp göndermesini engeller.",
  ],
  compat_assistant_off: [
    "Program Uyumluluk Yardımcısı kapalı",
    "Windows'un başlattığınız her programı uyumluluk sorunları için izlemesini engeller.",
  ],
  browser_background_off: [
    "Tarayıcılar kapatıldıktan sonra çalışmaz",
    "Edge ve Chrome'un siz kapattıktan sonra bellekte kalmasını engeller. Tarayıcıda “Kuruluşunuz tarafından yönetiliyor” yazısı görünür; bunun nedeni bu ayardır.",
  ],
  ads_id_off: [
    "Reklam kimliği kapalı",
    "Uygulamaların kişiselleştirilmiş reklam göstermek için Windows reklam kimliğinizi kullanmasını engeller.",
  ],
  suggestions_off: [
    "Başlat menüsü reklamları ve ipuçları kapalı",
    "Başlat'taki önerilen uygulamaları, ipuçlarını ve Ayarlar önerilerini kaldırır; Windows'un tanıtılan uygulamaları sessizce yüklemesini engeller.",
  ],
  tailored_experiences_off: [
    "Kişiye özel deneyimler kapalı",
    "Microsoft'un tanılama verilerinizi kişiselleştirilmiş ipuçları ve teklifler göstermek için kullanmasını engeller.",
  ],
  web_search_off: [
    "Başlat aramasında web sonuçları kapalı",
    "Başlat menüsü araması Bing'de değil, yalnızca bilgisayarınızda arar. Arama hızlanır ve yazdıklarınız internete gönderilmez.",
  ],
  telemetry_min: [
    "Tanılama verileri en düşük düzeyde",
    "Microsoft'a yalnızca gerekli tanılama verilerini gönderir; bu, Windows Home ve Pro'nun izin verdiği en düşük düzeydir.",
  ],
  visual_effects_perf: [
    "Performans için görsel efektler",
    "Pencere animasyonlarını ve gölgeleri kapatır. Windows daha sade görünür ama zayıf bilgisayarlarda daha hızlı hissettirir.",
  ],
  transparency_off: [
    "Saydamlık efektleri kapalı",
    "Görev çubuğunu ve Başlat menüsünü opak yapar. Zayıf grafik donanımında GPU'nun yükünü azaltır.",
  ],
  menu_delay_short: ["Daha çevik menüler", "Menüler 400 ms yerine 100 ms sonra açılır."],
  network_throttling_off: [
    "Ağ kısıtlaması kapalı",
    "Medya oynatılırken Windows'un ağ paketlerini sınırlamasını engeller. Bazı çevrimiçi oyunlarda işe yarar; kazanç değişir.",
  ],
  ntfs_last_access_off: [
    "Son erişim zaman damgalarını atla",
    "Windows her dosya okunduğunda zaman damgası yazmayı bırakır; bu da oyunlar yüklenirken diskin iş yükünü azaltır.",
  ],
};

export const tweakTexts: Record<TweakLang, TweakTexts> = { hi, ar, es, pt, tr };
